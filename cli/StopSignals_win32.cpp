/*
 * Takes console control events through a handler that the system runs on its own thread. The
 * handler notes each event's kind in a shared mask and sets an auto-reset event that the console
 * loop waits on. TakeArrived only exchanges the mask. Nothing needs blocking here, so
 * CSignalsHeldScope is empty.
 */
#include "StopSignals.h"
#include "common/WindowsApi.h"

namespace {
std::atomic<bool> g_bQuestionInterrupted{false};
std::atomic<unsigned> g_arrived{0};
HANDLE g_signalEvent = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    // Ctrl-C and Ctrl-Break interrupt; every other event, such as closing the console, logoff or
    // shutdown, counts as a hang-up.
    const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    g_arrived |= interrupt ? CStopSignals::kInterrupt : CStopSignals::kHangUp;
    g_bQuestionInterrupted = true;
    if (g_signalEvent != nullptr) {
        SetEvent(g_signalEvent);
    }
    return TRUE;  // handled: the process goes on and ends as the session decides
}
}  // namespace

struct CStopSignals::CPlatform {
    HANDLE event = nullptr;
};

CStopSignals::CStopSignals() : m_platform(new CPlatform) {
    // Auto-reset: one satisfied wait clears it.
    m_platform->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_signalEvent = m_platform->event;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

CStopSignals::~CStopSignals() {
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    g_signalEvent = nullptr;
    if (m_platform->event != nullptr) {
        CloseHandle(m_platform->event);
    }
    delete m_platform;
}

CWaitable CStopSignals::Waitable() const {
    return CWaitable{reinterpret_cast<intptr_t>(m_platform->event)};
}

unsigned CStopSignals::TakeArrived() {
    return g_arrived.exchange(0);
}

const std::atomic<bool>& CStopSignals::QuestionInterrupted() {
    return g_bQuestionInterrupted;
}

CSignalsHeldScope::CSignalsHeldScope() = default;
CSignalsHeldScope::~CSignalsHeldScope() = default;
