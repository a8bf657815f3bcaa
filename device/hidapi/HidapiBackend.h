#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/HidBackend.h"

// The system's HID interfaces through hidapi (hidraw), with hot-plug notifications from udev.
// Without any HID device the backend simply finds none.
class CHidapiBackend : public CHidBackend {
public:
    CHidapiBackend();
    ~CHidapiBackend() override;
    CHidapiBackend(const CHidapiBackend&) = delete;
    CHidapiBackend& operator=(const CHidapiBackend&) = delete;

    std::vector<CHidInterfaceInfo> Enumerate() override;
    std::unique_ptr<CHidDevice> Open(const std::string& path,
                                     EHidOpenError* error = nullptr) override;
    // The claim is an flock on the hidraw node, opened beside hidapi's own descriptor (which
    // hidapi does not show): hidraw itself lets any number of programs open a node.
    std::unique_ptr<CHidDevice> OpenFor(const std::string& path, EHidAccess access,
                                        EHidOpenError* error = nullptr) override;
    std::unique_ptr<CHotplugMonitor> MonitorHotplug(const CNotifyWindow* window) override;

private:
    bool m_bInitialised = false;
};
