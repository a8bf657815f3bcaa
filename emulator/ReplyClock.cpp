#include "emulator/ReplyClock.h"

#include <algorithm>

CReplyClock::CReplyClock(Clock::time_point start, uint32_t latencyMs, bool frameClock)
    : m_start(start), m_latency(latencyMs), m_frameClock(frameClock), m_lastDue(start) {}

CReplyClock::Clock::time_point CReplyClock::NextFrameStart(Clock::time_point t) const {
    const auto frame = std::chrono::floor<std::chrono::milliseconds>(t - m_start) / kFrame;
    return m_start + (frame + 1) * kFrame;
}

CReplyClock::Clock::time_point CReplyClock::DueTime(Clock::time_point readyAt,
                                                    uint32_t extraDelayMs) {
    const auto delay = m_latency + std::chrono::milliseconds(extraDelayMs);
    // The request travels in the frame after the one in which the host wrote it, the reply in
    // the frame after the one in which the device got it ready.
    const Clock::time_point due =
        m_frameClock ? NextFrameStart(NextFrameStart(readyAt) + delay) : readyAt + delay;
    m_lastDue = std::max(m_lastDue, due);
    return m_lastDue;
}
