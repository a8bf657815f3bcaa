#include "ui/win32/DeviceEventWatch.h"

CDeviceEventWatch::~CDeviceEventWatch() {
    for (auto& [monitor, wait] : m_waits) {
        Disarm(*wait);
    }
}

void CDeviceEventWatch::Watch(CHotplugMonitor& monitor) {
    if (!monitor.Waitable().IsValid()) {
        return;
    }
    Forget(monitor);
    auto wait = std::make_unique<CWait>(CWait{m_window, m_message, &monitor});
    if (Arm(*wait)) {
        m_waits.emplace(&monitor, std::move(wait));
    }
}

void CDeviceEventWatch::Forget(CHotplugMonitor& monitor) {
    const auto found = m_waits.find(&monitor);
    if (found != m_waits.end()) {
        Disarm(*found->second);
        m_waits.erase(found);
    }
}

CDeviceEventWatch::CWait* CDeviceEventWatch::Find(LPARAM lParam) {
    const auto found = m_waits.find(reinterpret_cast<CHotplugMonitor*>(lParam));
    return found == m_waits.end() ? nullptr : found->second.get();
}

// The waitable stays signalled while events wait (a manual-reset event): each arming fires at
// most once, and the window arms again after draining.
bool CDeviceEventWatch::Arm(CWait& wait) {
    const HANDLE handle = reinterpret_cast<HANDLE>(wait.monitor->Waitable().native);
    return ::RegisterWaitForSingleObject(&wait.wait, handle, &OnSignalled, &wait, INFINITE,
                                         WT_EXECUTEONLYONCE) != FALSE;
}

void CDeviceEventWatch::Disarm(CWait& wait) {
    if (wait.wait != nullptr) {
        // INVALID_HANDLE_VALUE: returns only once a callback under way has ended.
        ::UnregisterWaitEx(wait.wait, INVALID_HANDLE_VALUE);
        wait.wait = nullptr;
    }
}

void CALLBACK CDeviceEventWatch::OnSignalled(void* context, BOOLEAN /*timedOut*/) {
    const CWait& wait = *static_cast<const CWait*>(context);
    ::PostMessageW(wait.window, wait.message, 0, reinterpret_cast<LPARAM>(wait.monitor));
}
