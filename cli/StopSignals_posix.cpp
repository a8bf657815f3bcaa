/*
 * Turns SIGINT, SIGTERM and SIGHUP into bits of a shared mask plus one byte on a non-blocking
 * pipe, whose read end is the console loop's waitable. The handler only sets atomics and writes.
 * TakeArrived drains the pipe, then takes the mask. CSignalsHeldScope blocks the three signals in
 * its thread, so only unblocked threads receive them.
 */
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "StopSignals.h"

namespace {
std::atomic<bool> g_bQuestionInterrupted{false};
std::atomic<unsigned> g_arrived{0};
// The handler cannot reach the object, so the pipe's write end is kept here; it is -1 outside the
// object's life.
int g_signalWriteFd = -1;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnSignal(int number) {
    // SIGHUP is a hang-up; SIGINT and SIGTERM both count as an interrupt.
    g_arrived |= number == SIGHUP ? CStopSignals::kHangUp : CStopSignals::kInterrupt;
    g_bQuestionInterrupted = true;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalWriteFd, &byte, 1);
}

sigset_t StopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int number : kSignals) {
        sigaddset(&set, number);
    }
    return set;
}
}  // namespace

struct CStopSignals::CPlatform {
    int pipe[2] = {-1, -1};
};

CStopSignals::CStopSignals() : m_platform(new CPlatform) {
    if (::pipe2(m_platform->pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    g_signalWriteFd = m_platform->pipe[1];
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a question waiting for an answer is interrupted
    for (const int number : kSignals) {
        sigaction(number, &action, nullptr);
    }
}

CStopSignals::~CStopSignals() {
    for (const int number : kSignals) {
        ::signal(number, SIG_DFL);
    }
    g_signalWriteFd = -1;
    for (const int fd : m_platform->pipe) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    delete m_platform;
}

CWaitable CStopSignals::Waitable() const {
    return CWaitable{m_platform->pipe[0]};
}

unsigned CStopSignals::TakeArrived() {
    char drained[16];
    // The pipe is emptied before the mask is taken, so a signal landing in between leaves a byte
    // that wakes the loop again.
    while (::read(m_platform->pipe[0], drained, sizeof drained) > 0) {
    }
    return g_arrived.exchange(0);
}

const std::atomic<bool>& CStopSignals::QuestionInterrupted() {
    return g_bQuestionInterrupted;
}

CSignalsHeldScope::CSignalsHeldScope() {
    const sigset_t set = StopSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

CSignalsHeldScope::~CSignalsHeldScope() {
    const sigset_t set = StopSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}
