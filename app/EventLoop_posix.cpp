/*
 * Carries out the loop's platform part on POSIX: an eventfd is the wake-up source, and each round
 * polls it together with every watched descriptor. Post and Quit write to the eventfd through
 * Wake, and WaitAndDispatch reads it empty, then dispatches each watched descriptor that reported
 * readable, hang-up or error.
 */
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "app/EventLoop.h"

struct CEventLoop::CPlatform {
    int wakeFd = -1;
    std::vector<pollfd> fds;  // reused by every round
};

CEventLoop::CEventLoop()
    : m_platform(std::make_unique<CPlatform>()), m_loopThread(std::this_thread::get_id()) {
    // Without EFD_SEMAPHORE a read returns the whole counter and sets it to zero, so three Wake
    // calls before a wait yield one wake-up and one read.
    m_platform->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CEventLoop::~CEventLoop() {
    if (m_platform->wakeFd >= 0) {
        ::close(m_platform->wakeFd);
    }
}

void CEventLoop::Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(m_platform->wakeFd, &one, sizeof one);
}

void CEventLoop::WaitAndDispatch(int timeoutMs) {
    // The list of the round before is reused; a round run from a callback makes its own.
    std::vector<pollfd> fds = std::move(m_platform->fds);
    fds.clear();
    // The wake-up stays at index 0, which is why the dispatch loop starts at 1.
    fds.push_back({m_platform->wakeFd, POLLIN, 0});
    for (const auto& [fd, callback] : m_watches) {
        fds.push_back({static_cast<int>(fd), POLLIN, 0});
    }
    // A time-out (0) or a failed poll (-1, for instance on a signal) dispatches nothing; RunOnce
    // still runs the posted tasks.
    if (::poll(fds.data(), fds.size(), timeoutMs) > 0) {
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] ssize_t got = ::read(m_platform->wakeFd, &count, sizeof count);
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                Dispatch(fds[i].fd);
            }
        }
    }
    m_platform->fds = std::move(fds);
}
