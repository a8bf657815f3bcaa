#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "common/PreciseTimer.h"
#include "common/WindowsApi.h"

namespace {
// The shortest length in milliseconds of `rounds` calls of `pause`: a busy machine only makes a
// call longer, while a pause stretched to the timer tick is never shorter than the tick.
double ShortestMs(int rounds, const std::function<void()>& pause) {
    double shortest = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        pause();
        shortest = std::min(shortest, std::chrono::duration<double, std::milli>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
    }
    return shortest;
}
}  // namespace

// The begin step's pattern, a 10 ms read time-out then a 1 ms pause, must not be stretched to
// the default timer tick (15.6 ms), which would make its 3000 attempts last 90 s, not 33 s.
// The bounds stay below one tick and leave room for a busy machine.
TEST(PreciseTimer, PausesAndWaitsAreNotRoundedToTheTick) {
    const CPreciseTimerScope scope;
    ASSERT_TRUE(scope.IsActive());
    const HANDLE never = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(never, nullptr);

    const double sleep = ShortestMs(21, [] { ::Sleep(1); });
    const double wait = ShortestMs(21, [never] { ::WaitForSingleObject(never, 10); });
    ::CloseHandle(never);

    EXPECT_LT(sleep, 8.0);
    EXPECT_GE(wait, 9.0);
    EXPECT_LT(wait, 15.0);
}
