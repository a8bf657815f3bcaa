#pragma once

#include "ScriptedBackend.h"
#include "device/Hid.h"
#include "protocol/BootLoader.h"

// A boot loader over a device link opened on a scripted gamepad, as the dialog sets it up.
struct CBootLoaderRig {
    explicit CBootLoaderRig(CScriptedBackend& backend, uint32_t timeoutMs = 10)
        : hid(backend), bootLoader(hid) {
        hid.FindDevice();
        hid.OpenDevice();
        hid.SetTimeout(timeoutMs);
    }

    CHid hid;
    CBootLoader bootLoader;
};
