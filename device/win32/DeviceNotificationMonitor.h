#pragma once

#include <memory>

#include "device/HidBackend.h"
#include "device/win32/HidHeaders.h"

// A window's registration for the arrival and removal of HID interfaces. The system sends
// them to the window as WM_DEVICECHANGE, so there is nothing to wait on and nothing to drain.
// Destroying it ends the registration.
class CDeviceNotificationMonitor : public CHotplugMonitor {
public:
    // Null when the system refuses the registration.
    static std::unique_ptr<CDeviceNotificationMonitor> Register(HWND window);

    ~CDeviceNotificationMonitor() override;
    CDeviceNotificationMonitor(const CDeviceNotificationMonitor&) = delete;
    CDeviceNotificationMonitor& operator=(const CDeviceNotificationMonitor&) = delete;

    CWaitable Waitable() const override { return {}; }
    bool NextEvent(EHotplugEvent&) override { return false; }

private:
    explicit CDeviceNotificationMonitor(HDEVNOTIFY registration) : m_registration(registration) {}

    HDEVNOTIFY m_registration;
};
