/*
 * Runs a message-only window on its own thread and turns its WM_DEVICECHANGE messages into queued
 * hot-plug events. Start waits until the thread has either made the window and registration or
 * given up; a non-null m_window tells which. The window procedure calls Queue, which appends under
 * the mutex and sets m_pending. NextEvent pops under the same mutex and resets the event once the
 * queue is empty. The destructor posts kStop and joins the thread.
 */
#include "device/win32/HiddenWindowMonitor.h"

#include <dbt.h>

#include "device/win32/DeviceNotificationMonitor.h"

namespace {
constexpr wchar_t kClassName[] = L"KestrixUpdateDeviceNotifications";
// Posted by the destructor: the thread ends its registration and its window and returns.
constexpr UINT kStop = WM_APP + 1;

// lParam can be null for some WM_DEVICECHANGE messages, so the header is read only after the null
// check.
bool IsInterfaceEvent(LPARAM lParam) {
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    return header != nullptr && header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE;
}
}  // namespace

// Manual-reset and initially unsignalled; null on failure, which Start checks before it starts the
// thread.
CHiddenWindowMonitor::CHiddenWindowMonitor()
    : m_pending(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

std::unique_ptr<CHiddenWindowMonitor> CHiddenWindowMonitor::Start() {
    std::unique_ptr<CHiddenWindowMonitor> monitor(new CHiddenWindowMonitor());
    const HANDLE started = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (monitor->m_pending == nullptr || started == nullptr) {
        if (started != nullptr) {
            ::CloseHandle(started);
        }
        return nullptr;
    }
    // The thread gets a raw pointer, which stays valid because the destructor joins the thread
    // before the monitor goes.
    monitor->m_thread = std::thread([m = monitor.get(), started] { m->Run(started); });
    ::WaitForSingleObject(started, INFINITE);
    ::CloseHandle(started);
    // A null window means Run has already set `started` and is returning, so the join does not
    // wait long.
    if (monitor->m_window == nullptr) {
        monitor->m_thread.join();
        return nullptr;
    }
    return monitor;
}

CHiddenWindowMonitor::~CHiddenWindowMonitor() {
    // The thread is joinable only when Start succeeded, so m_window is a live window that can take
    // kStop.
    if (m_thread.joinable()) {
        ::PostMessageW(m_window, kStop, 0, 0);
        m_thread.join();
    }
    if (m_pending != nullptr) {
        ::CloseHandle(m_pending);
    }
}

void CHiddenWindowMonitor::Run(HANDLE started) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kClassName;
    // A second monitor in the process finds the class registered already, which is as good.
    ::RegisterClassExW(&windowClass);
    const HWND window =
        ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
    std::unique_ptr<CDeviceNotificationMonitor> registration =
        window != nullptr ? CDeviceNotificationMonitor::Register(window) : nullptr;
    if (registration == nullptr) {
        if (window != nullptr) {
            ::DestroyWindow(window);
        }
        ::SetEvent(started);
        return;
    }
    // m_window is written before `started` is set, so Start reads it only after the thread has
    // stored it.
    m_window = window;
    ::SetEvent(started);
    MSG message;
    // GetMessageW answers 0 for the WM_QUIT that kStop posts and -1 on error, and either ends the
    // loop.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::DispatchMessageW(&message);
    }
    // The registration is ended while its window still exists.
    registration.reset();
    ::DestroyWindow(window);
}

LRESULT CALLBACK CHiddenWindowMonitor::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                                       LPARAM lParam) {
    // WM_NCCREATE is the first message that carries the create parameters. Before it,
    // GWLP_USERDATA is zero, so `monitor` is null.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* monitor =
        reinterpret_cast<CHiddenWindowMonitor*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == kStop) {
        ::PostQuitMessage(0);
        return 0;
    }
    if (message == WM_DEVICECHANGE && monitor != nullptr) {
        if (wParam == DBT_DEVICEARRIVAL && IsInterfaceEvent(lParam)) {
            monitor->Queue(EHotplugEvent::Arrival);
        } else if (wParam == DBT_DEVICEREMOVECOMPLETE && IsInterfaceEvent(lParam)) {
            monitor->Queue(EHotplugEvent::Removal);
        }
        return TRUE;  // never objects to a query such as DBT_DEVICEQUERYREMOVE
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void CHiddenWindowMonitor::Queue(EHotplugEvent event) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(event);
    ::SetEvent(m_pending);
}

CWaitable CHiddenWindowMonitor::Waitable() const {
    return CWaitable{reinterpret_cast<intptr_t>(m_pending)};
}

bool CHiddenWindowMonitor::NextEvent(EHotplugEvent& event) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Resetting under the same lock that Queue sets under keeps the event in step with the queue,
    // so a set cannot fall between the check and the reset.
    if (m_events.empty()) {
        ::ResetEvent(m_pending);
        return false;
    }
    event = m_events.front();
    m_events.pop_front();
    if (m_events.empty()) {
        ::ResetEvent(m_pending);
    }
    return true;
}
