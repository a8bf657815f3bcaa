#pragma once

#include <poll.h>

#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// A small window-thread loop for front ends without a toolkit (the console, tests): it runs
// posted tasks in order and calls back when watched descriptors become readable. The loop's
// thread is the one that constructed it, until another calls BindToCurrentThread().
class CEventLoop {
public:
    CEventLoop();
    ~CEventLoop();
    CEventLoop(const CEventLoop&) = delete;
    CEventLoop& operator=(const CEventLoop&) = delete;

    // Queues `task` for the loop's thread. Any thread.
    void Post(std::function<void()> task);
    // Runs `task` on the loop's thread and waits for it; directly when called on that thread.
    void Invoke(const std::function<void()>& task);

    // Calls `onReadable` on the loop's thread whenever `fd` is readable. Loop thread only.
    void Watch(int fd, std::function<void()> onReadable);
    void Unwatch(int fd);

    // Runs until Quit(). Answers when the loop has been asked to quit.
    void Run();
    // Runs until Quit() or until `timeoutMs` has passed; false on time-out.
    bool RunFor(int timeoutMs);
    // Any thread.
    void Quit();

    bool IsLoopThread() const;
    // Makes the calling thread the loop's thread; call it before that thread runs the loop.
    void BindToCurrentThread();

private:
    bool RunOnce(int timeoutMs);
    void RunPostedTasks();

    int m_wakeFd = -1;
    mutable std::mutex m_mutex;
    std::vector<std::function<void()>> m_posted;
    std::vector<std::function<void()>> m_running;  // loop thread only
    std::vector<pollfd> m_pollFds;                 // loop thread only
    bool m_bQuit = false;
    std::thread::id m_loopThread;
    std::map<int, std::function<void()>> m_watches;
};
