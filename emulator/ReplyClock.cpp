#include "emulator/ReplyClock.h"

#include <algorithm>

CReplyClock::CReplyClock(Clock::time_point start, uint32_t latencyMs, bool frameClock)
    : m_start(start), m_latency(latencyMs), m_frameClock(frameClock), m_lastDue(start) {}

CReplyClock::Clock::time_point CReplyClock::DueTime(Clock::time_point handledAt,
                                                    uint32_t extraDelayMs) {
    Clock::time_point due = handledAt + m_latency + std::chrono::milliseconds(extraDelayMs);
    if (m_frameClock) {
        constexpr std::chrono::milliseconds kFrame(1);
        const auto frame = std::chrono::floor<std::chrono::milliseconds>(due - m_start) / kFrame;
        due = m_start + (frame + 1) * kFrame;
    }
    m_lastDue = std::max(m_lastDue, due);
    return m_lastDue;
}
