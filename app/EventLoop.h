#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "device/HidBackend.h"

// A small window-thread loop for front ends without a toolkit (the console, tests): it runs
// posted tasks in order and calls back when watched waitables fire. The loop's thread is the
// one that constructed it, until another calls BindToCurrentThread(). Waiting is the
// platform's (EventLoop_posix.cpp, EventLoop_win32.cpp).
class CEventLoop {
public:
    CEventLoop();
    ~CEventLoop();
    CEventLoop(const CEventLoop&) = delete;
    CEventLoop& operator=(const CEventLoop&) = delete;

    // Queues `task` for the loop's thread. Any thread.
    void Post(std::function<void()> task);
    // Runs `task` on the loop's thread and waits for it; directly when called on that thread.
    // Allocates nothing.
    void Invoke(const std::function<void()>& task);

    // Calls `onFired` on the loop's thread whenever `waitable` fires (a descriptor is
    // readable, a handle signalled). Loop thread only.
    void Watch(CWaitable waitable, std::function<void()> onFired);
    void Unwatch(CWaitable waitable);

    // Runs until Quit().
    void Run();
    // Runs until Quit() or until `timeoutMs` has passed; false on time-out.
    bool RunFor(int timeoutMs);
    // Any thread.
    void Quit();

    bool IsLoopThread() const;
    // Makes the calling thread the loop's thread; call it before that thread runs the loop.
    void BindToCurrentThread();

private:
    struct CPlatform;  // the wake-up source and the wait's reused list; one per platform

    bool RunOnce(int timeoutMs);
    void RunPostedTasks();
    // Platform: makes a waiting RunOnce return.
    void Wake();
    // Platform: waits up to `timeoutMs` (-1: no limit) for the wake-up or a watched waitable,
    // and calls the callbacks of those that fired.
    void WaitAndDispatch(int timeoutMs);
    void Dispatch(intptr_t fired);

    std::unique_ptr<CPlatform> m_platform;
    mutable std::mutex m_mutex;
    std::vector<std::function<void()>> m_posted;
    std::vector<std::function<void()>> m_running;  // loop thread only
    bool m_bQuit = false;
    std::thread::id m_loopThread;
    std::map<intptr_t, std::function<void()>> m_watches;
};
