#pragma once

#include <chrono>
#include <cstdint>

// When replies become readable: a latency after the device has handled the request, or, on
// the USB frame clock, at the start of the next 1 ms frame after the one in which that
// happened (frames counted from the emulator's start).
class CReplyClock {
public:
    using Clock = std::chrono::steady_clock;

    CReplyClock(Clock::time_point start, uint32_t latencyMs, bool frameClock);

    // Never earlier than the reply before, so that replies keep the order of their requests.
    Clock::time_point DueTime(Clock::time_point handledAt, uint32_t extraDelayMs);

private:
    Clock::time_point m_start;
    std::chrono::milliseconds m_latency;
    bool m_frameClock;
    Clock::time_point m_lastDue;
};
