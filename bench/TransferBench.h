#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "bench/ProbeBackend.h"

struct CTransferSetup {
    uint32_t imageSize = 128 * 1024;
    bool frameClock = true;  // the emulated gamepad on the USB frame model
    uint32_t latencyMs = 0;
};

struct CTransferResult {
    bool succeeded = false;
    std::string failure;    // why not, when not
    uint32_t blocks = 0;    // blocks in the image
    double runSeconds = 0;  // from the click to the box that ends the run
    // Where the emulated gamepad's frames are counted from (a few microseconds early at most).
    std::chrono::steady_clock::time_point frameOrigin;
    CTransferProbe probe;
};

// One whole update through the dialog: a fresh emulated gamepad on a private bus, a package
// with the image among other records, the click, the chooser and the boxes answered, and at
// the end a check that the gamepad's flash holds the image.
CTransferResult RunTransfer(const CTransferSetup& setup);
