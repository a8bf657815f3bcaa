#pragma once

#include <chrono>
#include <cstdint>

// When replies become readable: a latency after the device has handled the request, or on the
// USB frame clock (1 ms frames counted from the emulator's start) as a full-speed link carries
// them: a request written in frame n reaches the device at the start of frame n + 1, and its
// reply, once ready, is readable at the start of the next frame after the one in which it got
// ready. Without latency that is frame n + 2: two frames for each request and reply.
class CReplyClock {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kFrame{1};

    CReplyClock(Clock::time_point start, uint32_t latencyMs, bool frameClock);

    // `readyAt`: when the device would have answered a request received at once (the time it
    // came off the bus, plus any time the device was busy). Never earlier than the reply before,
    // so that replies keep the order of their requests.
    Clock::time_point DueTime(Clock::time_point readyAt, uint32_t extraDelayMs);

private:
    // The start of the frame after the one that holds `t`.
    Clock::time_point NextFrameStart(Clock::time_point t) const;

    Clock::time_point m_start;
    std::chrono::milliseconds m_latency;
    bool m_frameClock;
    Clock::time_point m_lastDue;
};
