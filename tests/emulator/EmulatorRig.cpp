/*
 * Starts one emulated gamepad on the rig's own bus folder, applying the caller's hook after the
 * defaults so that the hook can override them, such as the 20 ms restart pause.
 */
#include "EmulatorRig.h"

#include <gtest/gtest.h>

#include <chrono>

CEmulatorRig::CEmulatorRig(const std::function<void(CEmulatorOptions&)>& configure) {
    CEmulatorOptions options;
    options.busDirectory = m_bus.Path();
    options.restartPauseMs = 20;
    if (configure) {
        configure(options);
    }
    m_emulator = std::make_unique<CGamepadEmulator>(options);
    std::string error;
    EXPECT_TRUE(m_emulator->Start(&error)) << error;
}

bool CEmulatorRig::WaitSettled(uint64_t reportsReceived) {
    return m_emulator->WaitUntil(
        [&](const CEmulatorSnapshot& s) {
            // Lost requests count as well, so a send that the fault layer swallowed still settles
            // instead of waiting out the ten seconds.
            return s.stats.reportsReceived + s.stats.requestsLost >= reportsReceived &&
                   s.pendingWork == 0;
        },
        std::chrono::seconds(10));
}
