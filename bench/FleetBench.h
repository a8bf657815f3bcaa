#pragma once

#include <string>
#include <vector>

// One `kestrix-flash flash FILE --all` to several emulated gamepads, each in a process of its
// own on the USB frame model, and the updater in a process of its own.
struct CFleetResult {
    std::string failure;         // why the run could not be measured, when it could not
    double wallSeconds = 0;      // from the updater's start to its end
    double cpuSeconds = 0;       // the updater's user + system time
    double systemSeconds = 0;    // of which in the kernel (system calls, wake-ups)
    uint32_t blocks = 0;         // blocks in each gamepad's image
    std::vector<double> frames;  // per gamepad: frames from one data request to the next
};

// Runs `gamepads` emulated gamepads and one `flash --all --yes` on them; `toolsDir` is the
// build directory that holds cli/kestrix-flash and emulator/kestrix-gamepad-emu.
CFleetResult RunFleet(const std::string& toolsDir, int gamepads, uint32_t imageSize);
