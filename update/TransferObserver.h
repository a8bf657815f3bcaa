#pragma once

#include <cstdint>

#include "device/Hid.h"
#include "protocol/DeviceInfo.h"
#include "update/RunOutcome.h"
#include "update/UpdateContext.h"

// What a run knows when its transfer begins: the gamepad on the link and what identification
// said of it, and the confirmed image with the package it came from.
struct CTransferStart {
    const CHid& hid;
    const DeviceInfo& identified;
    const UpdateContext& context;
};

// Told by an update run when its transfer begins and ends, for records kept beside the run (the
// update history). Called on the run's worker; the run waits for each call, so an observer
// keeps them short and never fails the run.
class CTransferObserver {
public:
    virtual ~CTransferObserver() = default;
    // Before the begin command goes to the gamepad.
    virtual void TransferBegins(const CTransferStart& start) = 0;
    // Once the last command has been answered or has failed, with the image bytes the gamepad
    // acknowledged; always after a TransferBegins.
    virtual void TransferEnds(ERunOutcome outcome, uint32_t bytesAcknowledged) = 0;
};
