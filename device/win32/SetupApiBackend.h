#pragma once

#include "device/HidBackend.h"

// The system's HID interfaces on Windows: listed through SetupAPI, opened through the HID
// class driver, with arrival and removal sent to the window as WM_DEVICECHANGE. Paths are the
// system's interface paths in UTF-8.
class CSetupApiBackend : public CHidBackend {
public:
    // Every present HID interface whose IDs can be read, in the system's order.
    std::vector<CHidInterfaceInfo> Enumerate() override;
    std::unique_ptr<CHidDevice> Open(const std::string& path,
                                     EHidOpenError* error = nullptr) override;
    // The claim is the handles' sharing: a plain Open is a shared one here.
    std::unique_ptr<CHidDevice> OpenFor(const std::string& path, EHidAccess access,
                                        EHidOpenError* error = nullptr) override;
    // Registers `window`'s handle; null without a window or handle, or when refused.
    std::unique_ptr<CHotplugMonitor> MonitorHotplug(const CNotifyWindow* window) override;
    // A hidden window of the backend's own receives the notifications (CHiddenWindowMonitor).
    std::unique_ptr<CHotplugMonitor> MonitorHotplugWithoutWindow() override;
};
