/*
 * Tests the event loop on Windows with real event handles: handles that fire run their callbacks,
 * Invoke calls from another thread wake the loop, and RunFor ends at its time-out. CEvent owns one
 * event handle, and WaitableOf wraps that handle as the loop's waitable. As these tests expect it,
 * RunFor returns true when Quit ended it and false when its time-out did.
 */
#include "app/EventLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "common/WindowsApi.h"

namespace {
// The handle's value goes unchanged into the waitable's integer field.
CWaitable WaitableOf(HANDLE handle) {
    return {reinterpret_cast<intptr_t>(handle)};
}

class CEvent {
public:
    // The first FALSE makes it auto-reset and the second leaves it unsignalled: a wait that sees
    // it set also clears it, so each SetEvent can dispatch only once.
    CEvent() : m_handle(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~CEvent() { ::CloseHandle(m_handle); }
    // Copies are deleted so that only one object ever closes the handle.
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};
}  // namespace

TEST(EventLoopOnWindows, EveryWatchedHandleThatFiresIsDispatched) {
    CEventLoop loop;
    CEvent first;
    CEvent second;
    std::vector<int> fired;
    loop.Watch(WaitableOf(first.Get()), [&] { fired.push_back(1); });
    loop.Watch(WaitableOf(second.Get()), [&] {
        fired.push_back(2);
        // Quitting from the second callback ends RunFor well before its 5 s limit, and the test
        // expects the first handle to have run before it.
        loop.Quit();
    });
    ::SetEvent(first.Get());
    ::SetEvent(second.Get());
    EXPECT_TRUE(loop.RunFor(5000));
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));

    // Unwatched, a handle that fires calls nothing.
    loop.Unwatch(WaitableOf(first.Get()));
    ::SetEvent(first.Get());
    // Nothing watched fires this time, so the 50 ms run ends at its time-out and returns false.
    EXPECT_FALSE(loop.RunFor(50));
    EXPECT_EQ(fired.size(), 2u);
}

TEST(EventLoopOnWindows, PostsAndInvokesFromOtherThreadsWakeTheLoop) {
    CEventLoop loop;
    int invoked = 0;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            // Each Invoke has to wake the waiting loop; the elapsed check below holds the 100
            // calls to under 5 s of the 10 s allowed.
            loop.Invoke([&] { ++invoked; });
        }
        loop.Quit();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(loop.RunFor(10000));
    worker.join();
    EXPECT_EQ(invoked, 100);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(EventLoopOnWindows, RunForEndsAtItsTimeOutWhenNothingHappens) {
    CEventLoop loop;
    CEvent idle;
    // The event is never set, so any dispatch from it fails the test.
    loop.Watch(WaitableOf(idle.Get()), [] { FAIL() << "an idle handle fired"; });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(loop.RunFor(100));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // RunFor counts whole milliseconds left, so it may end up to one early.
    EXPECT_GE(elapsed, std::chrono::milliseconds(99));
    // The upper bound leaves room for a slow machine but catches a loop that waits far past its
    // time-out.
    EXPECT_LT(elapsed, std::chrono::milliseconds(1000));
}
