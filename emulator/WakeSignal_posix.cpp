/*
 * Makes both pipe ends close-on-exec and non-blocking, and tracks in m_fired whether a byte is
 * waiting, so the pipe holds at most one byte at a time.
 */
#include <fcntl.h>
#include <unistd.h>

#include "emulator/WakeSignal.h"

namespace {

// Non-blocking matters to Clear, whose read loop stops when the pipe is empty instead of waiting.
bool Prepare(int fd) {
    return ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0 &&
           ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0;
}

}  // namespace

CWakeSignal::CWakeSignal() {
    int ends[2];
    if (::pipe(ends) != 0) {
        return;
    }
    if (!Prepare(ends[0]) || !Prepare(ends[1])) {
        ::close(ends[0]);
        ::close(ends[1]);
        return;
    }
    m_waitable = ends[0];
    m_trigger = ends[1];
}

CWakeSignal::~CWakeSignal() {
    if (IsValid()) {
        ::close(static_cast<int>(m_waitable));
        ::close(static_cast<int>(m_trigger));
    }
}

void CWakeSignal::Fire() {
    // One byte while fired is enough; more would only fill the pipe.
    if (IsValid() && !m_fired) {
        const char one = 1;
        // m_fired stays false when the write fails, so the next Fire tries again.
        m_fired = ::write(static_cast<int>(m_trigger), &one, 1) == 1;
    }
}

void CWakeSignal::Clear() {
    if (IsValid() && m_fired) {
        char bytes[16];
        while (::read(static_cast<int>(m_waitable), bytes, sizeof bytes) > 0) {
        }
        m_fired = false;
    }
}
