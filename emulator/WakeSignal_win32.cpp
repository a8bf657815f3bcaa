#include "emulator/WakeSignal.h"

#include "common/WindowsApi.h"

namespace {

HANDLE AsHandle(intptr_t native) {
    return reinterpret_cast<HANDLE>(native);
}

}  // namespace

CWakeSignal::CWakeSignal() {
    // Manual reset: it stays signalled until the events are drained, however many waits see it.
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event != nullptr) {
        m_waitable = reinterpret_cast<intptr_t>(event);
        m_trigger = m_waitable;
    }
}

CWakeSignal::~CWakeSignal() {
    if (IsValid()) {
        ::CloseHandle(AsHandle(m_waitable));
    }
}

void CWakeSignal::Fire() {
    if (IsValid() && !m_fired) {
        m_fired = ::SetEvent(AsHandle(m_trigger)) != FALSE;
    }
}

void CWakeSignal::Clear() {
    if (IsValid() && m_fired) {
        m_fired = ::ResetEvent(AsHandle(m_trigger)) == FALSE;
    }
}
