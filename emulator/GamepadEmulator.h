#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "emulator/BusTransport.h"
#include "emulator/GamepadEngine.h"

// One emulated gamepad on a virtual HID bus (options.busDirectory), for programs and tests on
// POSIX systems. It runs in a thread of its own; every accessor is thread-safe.
class CGamepadEmulator {
public:
    explicit CGamepadEmulator(const CEmulatorOptions& options);

    // Opens the log, plugs the gamepad into the bus and starts its thread. False with a reason
    // when it cannot, for instance when another device is on the bus under the same name.
    bool Start(std::string* error = nullptr) { return m_engine.Start(error); }
    // Leaves the bus, ends the thread and writes the flash file. Harmless when not started.
    void Stop() { m_engine.Stop(); }

    // Pulls the cable: the gamepad leaves the bus until PlugIn, in the mode it was in.
    void Unplug() { m_engine.Unplug(); }
    bool PlugIn() { return m_engine.PlugIn(); }

    CEmulatorSnapshot Snapshot() const { return m_engine.Snapshot(); }
    std::vector<uint8_t> Flash() const { return m_engine.Flash(); }
    std::string SocketPath() const { return m_engine.Location(); }
    // The last thing that went wrong after Start (a flash file that could not be written, a
    // socket that could not be put back); empty when nothing did.
    std::string LastError() const { return m_engine.LastError(); }

    // Waits until `condition` holds for the state, or `timeout` passes; answers whether it held.
    bool WaitUntil(const std::function<bool(const CEmulatorSnapshot&)>& condition,
                   std::chrono::milliseconds timeout) const {
        return m_engine.WaitUntil(condition, timeout);
    }

private:
    CBusTransport m_transport;  // before the engine, which uses it until it is destroyed
    CGamepadEngine m_engine;
};
