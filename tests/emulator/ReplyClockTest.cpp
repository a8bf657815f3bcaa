/*
 * Checks when CReplyClock makes a reply readable, in two modes. The plain mode adds the latency
 * and the extra delay to the ready time. The frame mode moves replies onto 1 ms frame starts. A
 * parameterized table drives the first test, and a second test checks that a later reply never
 * comes due before an earlier one.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "emulator/ReplyClock.h"

namespace {

using Clock = CReplyClock::Clock;
using std::chrono::microseconds;

// One row holds the clock mode, the latency given to the constructor and the extra delay passed to
// DueTime, plus the ready and expected due times in microseconds from start.
struct ClockCase {
    const char* name;
    bool frameClock;
    uint32_t latencyMs;
    uint32_t extraMs;
    int64_t readyUs;  // after the emulator's start
    int64_t dueUs;
};

void PrintTo(const ClockCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplyClockDue : public ::testing::TestWithParam<ClockCase> {};

// Both times are offsets from the start the clock was built with, so the actual value of
// Clock::now() cancels out.
TEST_P(ReplyClockDue, FollowsTheLinkModel) {
    const ClockCase& c = GetParam();
    const Clock::time_point start = Clock::now();
    CReplyClock clock(start, c.latencyMs, c.frameClock);
    EXPECT_EQ(clock.DueTime(start + microseconds(c.readyUs), c.extraMs) - start,
              microseconds(c.dueUs));
}

// In plain rows the due time is ready plus latency plus delay: 1300 + (2 + 3) * 1000 = 6300 us. A
// latency of 1 with a delay of 2 gives the same 5000 us as a latency of 3.
const ClockCase kClockCases[] = {
    {"plain", false, 0, 0, 1300, 1300},
    {"plain with latency and delay", false, 2, 3, 1300, 6300},
    // A request written in frame n is taken in frame n + 1 and answered in frame n + 2.
    {"frame start", true, 0, 0, 0, 2000},
    {"frame end", true, 0, 0, 999, 2000},
    {"next frame", true, 0, 0, 1000, 3000},
    {"later frame", true, 0, 0, 5300, 7000},
    // Taken at 1 ms, ready 3 ms later in frame 4, readable at the start of frame 5.
    {"frame with latency", true, 3, 0, 200, 5000},
    {"frame with latency and delay", true, 1, 2, 200, 5000},
};

// Test names take only letters, digits and underscores, so every other character becomes '_', e.g.
// "frame start" becomes "frame_start".
INSTANTIATE_TEST_SUITE_P(Cases, ReplyClockDue, ::testing::ValuesIn(kClockCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

// The reply ready at 4500 us with a 2 ms delay comes due after the bare one ready at 4600 us. In
// both modes the second is held to the first one's due time rather than overtaking it.
TEST(ReplyClock, KeepsTheOrderOfReplies) {
    const Clock::time_point start = Clock::now();
    for (const bool frameClock : {false, true}) {
        CReplyClock clock(start, 0, frameClock);
        const Clock::time_point late = clock.DueTime(start + microseconds(4500), 2);
        EXPECT_EQ(clock.DueTime(start + microseconds(4600), 0), late) << frameClock;
        // A reply ready well after that still comes due strictly later.
        EXPECT_GT(clock.DueTime(start + microseconds(9000), 0), late) << frameClock;
    }
}

}  // namespace
