/*
 * Registers a window for the arrival and removal of HID-class device interfaces. The monitor owns
 * the registration handle, and the destructor releases it.
 */
#include "device/win32/DeviceNotificationMonitor.h"

#include <dbt.h>

std::unique_ptr<CDeviceNotificationMonitor> CDeviceNotificationMonitor::Register(HWND window) {
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    ::HidD_GetHidGuid(&filter.dbcc_classguid);
    const HDEVNOTIFY registration =
        ::RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (registration == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<CDeviceNotificationMonitor>(
        new CDeviceNotificationMonitor(registration));
}

CDeviceNotificationMonitor::~CDeviceNotificationMonitor() {
    ::UnregisterDeviceNotification(m_registration);
}
