#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "common/PreciseTimer.h"
#include "common/WindowsApi.h"

namespace {
// The median length in milliseconds of `rounds` calls of `pause`.
double MedianMs(int rounds, const std::function<void()>& pause) {
    std::vector<double> lengths;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        pause();
        lengths.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::nth_element(lengths.begin(), lengths.begin() + rounds / 2, lengths.end());
    return lengths[rounds / 2];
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

    const double sleep = MedianMs(21, [] { ::Sleep(1); });
    const double wait = MedianMs(21, [never] { ::WaitForSingleObject(never, 10); });
    ::CloseHandle(never);

    EXPECT_LT(sleep, 8.0);
    EXPECT_GE(wait, 9.0);
    EXPECT_LT(wait, 15.0);
}
