#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "app/UpdateDlg.h"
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
    // From the gamepad's transcript: for each data block, the frames from its request arriving
    // to its reply being sent (the model gives 2).
    std::vector<int64_t> gamepadFrames;
};

// A front end that runs one update: it builds the dialog on `backend` with a window thread,
// identifies the gamepad, clicks, answers the chooser with `package` and every box with OK,
// and waits for the run to end. It fills in runSeconds, or failure when the run cannot be
// driven, and answers how the run ended.
using FrontEnd = ERunOutcome (*)(CProbeBackend& backend, const std::string& package,
                                 CTransferResult& result);

// The dialog with a light view on a window thread of its own (see CBenchWindow).
ERunOutcome RunInBenchWindow(CProbeBackend& backend, const std::string& package,
                             CTransferResult& result);

// One whole update through the dialog: a fresh emulated gamepad on a private bus, a package
// with the image among other records, the run driven by `frontEnd`, and at the end a check
// that the gamepad's flash holds the image.
CTransferResult RunTransfer(const CTransferSetup& setup, FrontEnd frontEnd = RunInBenchWindow);
