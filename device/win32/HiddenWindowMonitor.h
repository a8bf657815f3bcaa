#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "device/HidBackend.h"
#include "device/win32/HidHeaders.h"

// Arrival and removal of HID interfaces for a program without a window of its own (the
// command line): Windows sends them only to windows, so a hidden message-only window on a
// thread of its own receives the WM_DEVICECHANGE notifications and queues them. Waitable() is
// signalled while events wait, as a registration on other systems is.
class CHiddenWindowMonitor : public CHotplugMonitor {
public:
    // Null when the window or the registration cannot be made.
    static std::unique_ptr<CHiddenWindowMonitor> Start();

    ~CHiddenWindowMonitor() override;
    CHiddenWindowMonitor(const CHiddenWindowMonitor&) = delete;
    CHiddenWindowMonitor& operator=(const CHiddenWindowMonitor&) = delete;

    CWaitable Waitable() const override;
    bool NextEvent(EHotplugEvent& event) override;

    // The hidden window, which receives the notifications.
    HWND Window() const { return m_window; }

private:
    CHiddenWindowMonitor();

    // The window's thread: makes the window and the registration, then serves the window's
    // messages until it is asked to stop.
    void Run(HANDLE started);
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    void Queue(EHotplugEvent event);

    HANDLE m_pending;  // manual-reset: set while m_events holds any
    std::mutex m_mutex;
    std::deque<EHotplugEvent> m_events;
    HWND m_window = nullptr;
    std::thread m_thread;
};
