/*
 * Maps the backend interface onto Windows pieces. Enumeration walks a fresh SetupAPI set, opening
 * goes through CWin32HidDevice after converting the UTF-8 path to wide, and hot-plug monitoring
 * either registers the caller's window or starts a hidden-window monitor.
 */
#include "device/win32/SetupApiBackend.h"

#include "common/WideText.h"
#include "device/NotifyWindow.h"
#include "device/win32/DeviceNotificationMonitor.h"
#include "device/win32/HiddenWindowMonitor.h"
#include "device/win32/SetupApiInterfaceSet.h"
#include "device/win32/Win32HidDevice.h"

std::vector<CHidInterfaceInfo> CSetupApiBackend::Enumerate() {
    // Each call builds a new set, so it sees the interfaces present at that moment. The set is
    // destroyed when the call returns.
    CSetupApiInterfaceSet set;
    return WalkHidInterfaces(set);
}

std::unique_ptr<CHidDevice> CSetupApiBackend::Open(const std::string& path, EHidOpenError* error) {
    return OpenFor(path, EHidAccess::Shared, error);
}

std::unique_ptr<CHidDevice> CSetupApiBackend::OpenFor(const std::string& path, EHidAccess access,
                                                      EHidOpenError* error) {
    // A local result is passed because CWin32HidDevice::Open writes one even when the caller
    // passes no error pointer.
    EHidOpenError result = EHidOpenError::None;
    std::unique_ptr<CHidDevice> device = CWin32HidDevice::Open(Utf8ToWide(path), result, access);
    if (error != nullptr) {
        *error = result;
    }
    return device;
}

std::unique_ptr<CHotplugMonitor> CSetupApiBackend::MonitorHotplug(const CNotifyWindow* window) {
    if (window == nullptr || window->NativeWindowHandle() == nullptr) {
        return nullptr;
    }
    return CDeviceNotificationMonitor::Register(static_cast<HWND>(window->NativeWindowHandle()));
}

std::unique_ptr<CHotplugMonitor> CSetupApiBackend::MonitorHotplugWithoutWindow() {
    return CHiddenWindowMonitor::Start();
}
