#include "app/EventLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>

CEventLoop::CEventLoop()
    : m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_loopThread(std::this_thread::get_id()) {}

void CEventLoop::BindToCurrentThread() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loopThread = std::this_thread::get_id();
}

CEventLoop::~CEventLoop() {
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
    }
}

void CEventLoop::Post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_posted.push_back(std::move(task));
    }
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(m_wakeFd, &one, sizeof one);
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

void CEventLoop::Watch(int fd, std::function<void()> onReadable) {
    m_watches[fd] = std::move(onReadable);
}

void CEventLoop::Unwatch(int fd) {
    m_watches.erase(fd);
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
    // The list of the round before is reused; a round run from a callback makes its own.
    std::vector<pollfd> fds = std::move(m_pollFds);
    fds.clear();
    fds.push_back({m_wakeFd, POLLIN, 0});
    for (const auto& [fd, callback] : m_watches) {
        fds.push_back({fd, POLLIN, 0});
    }
    if (::poll(fds.data(), fds.size(), timeoutMs) > 0) {
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] ssize_t got = ::read(m_wakeFd, &count, sizeof count);
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            // A callback may unwatch descriptors; look each one up again.
            auto watch = m_watches.find(fds[i].fd);
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && watch != m_watches.end()) {
                auto callback = watch->second;
                callback();
            }
        }
    }
    m_pollFds = std::move(fds);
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
