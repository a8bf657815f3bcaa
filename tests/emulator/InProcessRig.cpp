/*
 * Creates an in-process gamepad, applying the hook after the defaults, and then builds the device
 * link on that gamepad's own backend.
 */
#include "InProcessRig.h"

#include <gtest/gtest.h>

#include <chrono>

CInProcessRig::CInProcessRig(const std::function<void(CEmulatorOptions&)>& configure) {
    CEmulatorOptions options;
    options.restartPauseMs = 20;
    if (configure) {
        configure(options);
    }
    std::string error;
    m_gamepad = MakeInProcessGamepad(options, &error);
    EXPECT_NE(m_gamepad, nullptr) << error;
    m_hid = std::make_unique<CHid>(m_gamepad->Backend());
}

bool CInProcessRig::WaitSettled(uint64_t reportsReceived) {
    return m_gamepad->WaitUntil(
        [&](const CEmulatorSnapshot& s) {
            // As in the bus rig, requests received plus requests lost must reach the count, with
            // no work pending.
            return s.stats.reportsReceived + s.stats.requestsLost >= reportsReceived &&
                   s.pendingWork == 0;
        },
        std::chrono::seconds(10));
}
