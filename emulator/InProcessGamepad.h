#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulator/GamepadEngine.h"
#include "emulator/InProcessBackend.h"

// An emulated gamepad in this process and the backend through which a device link reaches it:
// the same boot loader, reply timing and faults as on the virtual bus, on any platform. Made
// by MakeInProcessGamepad, plugged in and running. Destroying it takes the gamepad away; the
// backend and what it opened must not be used after that. Every accessor is thread-safe.
class CInProcessGamepad {
public:
    CInProcessGamepad(const CEmulatorOptions& options, std::shared_ptr<CInProcessLink> link);

    // What CHid is built on to reach this gamepad.
    CHidBackend& Backend() { return m_backend; }
    // The path under which the backend lists the gamepad now.
    std::string DevicePath() const { return m_engine.Location(); }

    // Pulls the cable: the gamepad leaves until PlugIn, in the mode it was in.
    void Unplug() { m_engine.Unplug(); }
    bool PlugIn() { return m_engine.PlugIn(); }
    // Leaves, ends the gamepad's thread and writes the flash file. Harmless when stopped.
    void Stop() { m_engine.Stop(); }

    CEmulatorSnapshot Snapshot() const { return m_engine.Snapshot(); }
    std::vector<uint8_t> Flash() const { return m_engine.Flash(); }
    std::string LastError() const { return m_engine.LastError(); }
    bool WaitUntil(const std::function<bool(const CEmulatorSnapshot&)>& condition,
                   std::chrono::milliseconds timeout) const {
        return m_engine.WaitUntil(condition, timeout);
    }

    // For MakeInProcessGamepad.
    bool Start(std::string* error) { return m_engine.Start(error); }

private:
    std::shared_ptr<CInProcessLink> m_link;  // before the engine, which uses it until it ends
    CInProcessBackend m_backend;
    CGamepadEngine m_engine;
};

// Plugs a gamepad with `options` (busDirectory is not used) in and starts it. Null, with the
// reason in `error`, when its log or flash file cannot be created.
std::unique_ptr<CInProcessGamepad> MakeInProcessGamepad(const CEmulatorOptions& options,
                                                        std::string* error = nullptr);
