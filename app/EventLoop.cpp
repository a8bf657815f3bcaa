#include "app/EventLoop.h"

#include <chrono>
#include <condition_variable>

void CEventLoop::BindToCurrentThread() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loopThread = std::this_thread::get_id();
}

void CEventLoop::Post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_posted.push_back(std::move(task));
    }
    Wake();
}

void CEventLoop::Invoke(const std::function<void()>& task) {
    if (IsLoopThread()) {
        task();
        return;
    }
    // The caller waits on its own stack and the posted task holds one pointer, so that a call
    // from another thread allocates nothing (the update run makes two for every block).
    struct CCall {
        explicit CCall(const std::function<void()>& work) : task(work) {}
        const std::function<void()>& task;
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    } call(task);
    Post([&call] {
        call.task();
        // Notified under the lock: the caller cannot return and drop `call` before it is free.
        std::lock_guard<std::mutex> lock(call.mutex);
        call.finished = true;
        call.done.notify_one();
    });
    std::unique_lock<std::mutex> lock(call.mutex);
    call.done.wait(lock, [&call] { return call.finished; });
}

void CEventLoop::Watch(CWaitable waitable, std::function<void()> onFired) {
    m_watches[waitable.native] = std::move(onFired);
}

void CEventLoop::Unwatch(CWaitable waitable) {
    m_watches.erase(waitable.native);
}

void CEventLoop::Dispatch(intptr_t fired) {
    // A callback may unwatch waitables; look each one up again.
    const auto watch = m_watches.find(fired);
    if (watch != m_watches.end()) {
        auto callback = watch->second;
        callback();
    }
}

bool CEventLoop::IsLoopThread() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loopThread == std::this_thread::get_id();
}

void CEventLoop::Quit() {
    Post([this] { m_bQuit = true; });
}

void CEventLoop::Run() {
    while (RunOnce(-1)) {
    }
}

bool CEventLoop::RunFor(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        if (!RunOnce(static_cast<int>(left.count()))) {
            return true;
        }
    }
}

bool CEventLoop::RunOnce(int timeoutMs) {
    WaitAndDispatch(timeoutMs);
    RunPostedTasks();
    if (m_bQuit) {
        m_bQuit = false;
        return false;
    }
    return true;
}

void CEventLoop::RunPostedTasks() {
    // The two lists trade places, so that posting and running reuse their storage.
    std::vector<std::function<void()>> tasks = std::move(m_running);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        tasks.swap(m_posted);
    }
    for (auto& task : tasks) {
        task();
    }
    tasks.clear();
    m_running = std::move(tasks);
}
