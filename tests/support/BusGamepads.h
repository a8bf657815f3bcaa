#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emulator/GamepadEmulator.h"

// Emulated gamepads that a test plugs into one virtual bus, each on a thread of its own;
// all are taken off the bus when the test ends (or earlier, with Stop()).
class CBusGamepads {
public:
    explicit CBusGamepads(std::string busDirectory) : m_busDirectory(std::move(busDirectory)) {}
    ~CBusGamepads() { Stop(); }
    CBusGamepads(const CBusGamepads&) = delete;
    CBusGamepads& operator=(const CBusGamepads&) = delete;

    // Plugs in a gamepad as `options` say, on this bus; fails the test when it cannot start.
    CGamepadEmulator& Plug(CEmulatorOptions options) {
        options.busDirectory = m_busDirectory;
        auto gamepad = std::make_unique<CGamepadEmulator>(options);
        std::string error;
        EXPECT_TRUE(gamepad->Start(&error)) << error;
        m_gamepads.push_back(std::move(gamepad));
        return *m_gamepads.back();
    }

    void Stop() {
        for (auto& gamepad : m_gamepads) {
            gamepad->Stop();
        }
    }

private:
    std::string m_busDirectory;
    std::vector<std::unique_ptr<CGamepadEmulator>> m_gamepads;
};
