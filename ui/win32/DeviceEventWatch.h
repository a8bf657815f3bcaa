#pragma once

#include <map>
#include <memory>

#include "common/WindowsApi.h"
#include "device/HidBackend.h"

// Watches the waitables of hot-plug registrations for a window: when one fires, the system's
// thread pool posts `message` to the window with the registration in lParam, and the window
// thread drains it with Drain. Works in every message loop the window thread may be in (a
// message box, the file chooser). A registration without a waitable (its system sends
// WM_DEVICECHANGE to the window itself) needs no watch. Window thread only.
class CDeviceEventWatch {
public:
    CDeviceEventWatch(HWND window, UINT message) : m_window(window), m_message(message) {}
    ~CDeviceEventWatch();
    CDeviceEventWatch(const CDeviceEventWatch&) = delete;
    CDeviceEventWatch& operator=(const CDeviceEventWatch&) = delete;

    void Watch(CHotplugMonitor& monitor);
    // Waits for a callback under way; a message already posted for `monitor` is then ignored.
    void Forget(CHotplugMonitor& monitor);

    // For the posted message: hands each waiting event of the registration in `lParam` to
    // `deliver` and watches it again. Nothing for a registration forgotten since.
    template <typename Deliver>
    void Drain(LPARAM lParam, Deliver&& deliver);

private:
    struct CWait {
        HWND window;
        UINT message;
        CHotplugMonitor* monitor;
        HANDLE wait = nullptr;
    };

    static void CALLBACK OnSignalled(void* context, BOOLEAN timedOut);
    bool Arm(CWait& wait);
    static void Disarm(CWait& wait);
    CWait* Find(LPARAM lParam);

    HWND m_window;
    UINT m_message;
    std::map<CHotplugMonitor*, std::unique_ptr<CWait>> m_waits;
};

template <typename Deliver>
void CDeviceEventWatch::Drain(LPARAM lParam, Deliver&& deliver) {
    CWait* wait = Find(lParam);
    if (wait == nullptr) {
        return;
    }
    Disarm(*wait);
    EHotplugEvent event{};
    // `deliver` may end the registration: look it up again before each event.
    while ((wait = Find(lParam)) != nullptr && wait->monitor->NextEvent(event)) {
        deliver(event);
    }
    if (wait != nullptr) {
        Arm(*wait);
    }
}
