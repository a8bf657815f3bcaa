#pragma once

#include <cstdint>

#include "device/GamepadIdentity.h"
#include "package/FirmwarePackage.h"
#include "protocol/DeviceInfo.h"

// How a gamepad came back from the restart that ends a successful update.
enum class EReturn {
    Verified,      // back in update mode with the image's version
    OtherVersion,  // back in update mode with another version: the image did not take
    NotBack,       // not back in update mode within the wait (or not waited for)
};

// What the check after the restart found; the caller keeps it (the result line, a history).
struct CReturnCheck {
    EReturn result = EReturn::NotBack;
    uint32_t versionReported = 0;  // hundredths; only when back
    uint32_t betaReported = 0;
    uint16_t revisionReported = 0;
    bool stopped = false;  // NotBack because the wait was stopped, not because it ran out
};

// The check for a gamepad identified after the restart, against the image it was sent.
CReturnCheck JudgeReturn(const DeviceInfo& reported, const FirmwareHeader& image);
