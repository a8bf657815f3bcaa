/*
 * Times how long the dialog takes to open and identify an emulated gamepad. It makes a private bus
 * directory and starts a gamepad on it with version 123. It then builds the dialog on a
 * virtual-bus backend in a bench window and runs each timed identification on the window thread,
 * checking the title afterwards.
 */
#include "bench/IdentifyBench.h"

#include <sys/stat.h>

#include <chrono>

#include "bench/BenchWindow.h"
#include "common/TempFolder.h"
#include "device/virtualbus/VirtualBusBackend.h"
#include "emulator/GamepadEmulator.h"

CSamples TimeIdentification(int count, bool frameClock, std::string& failure) {
    CSamples samples;
    const CTempFolder dir("kestrix-bench");
    const std::string bus = dir.File("bus");
    // The emulator and the backend meet only through this directory, so neither can run without
    // it.
    if (!dir.IsValid() || ::mkdir(bus.c_str(), 0700) != 0) {
        failure = "cannot make a temporary bus directory";
        return {};
    }
    CEmulatorOptions options;
    options.busDirectory = bus;
    options.version = 123;
    options.frameClock = frameClock;
    CGamepadEmulator gamepad(options);
    if (!gamepad.Start(&failure)) {
        return {};
    }
    CVirtualBusBackend backend(bus);
    CBenchWindow window(dir.File("none.dat"));
    window.CreateDialog(backend);
    // Initialisation runs once, outside the timed loop, so its cost is in no sample.
    window.OnWindowThread([&] { window.Dialog().OnInitDialog(); });
    for (int i = 0; i < count; ++i) {
        bool identified = false;
        std::chrono::duration<double, std::milli> took{};
        window.OnWindowThread([&] {
            // Clearing first means a title left by the previous round cannot pass the version
            // check.
            window.View().ClearTitle();
            const auto start = std::chrono::steady_clock::now();
            window.Dialog().OpenAndIdentify();
            took = std::chrono::steady_clock::now() - start;
            identified = window.View().Title().find("GamePad V1.23") != std::string::npos;
        });
        if (!identified) {
            failure = "identification " + std::to_string(i + 1) + " did not show the version";
            return {};
        }
        samples.Add(took.count());
    }
    return samples;
}
