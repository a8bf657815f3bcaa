#include "device/hidapi/HidapiBackend.h"

#include <hidapi.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "device/hidapi/HidapiDevice.h"
#include "device/hidapi/UdevHotplugMonitor.h"

namespace {
// Why an interface that hid_open_path refused could not be opened. hidapi keeps no errno of
// its own, so the node is asked again directly.
EHidOpenError ClassifyOpenFailure(const std::string& path) {
    if (access(path.c_str(), R_OK | W_OK) == 0) {
        return EHidOpenError::Other;
    }
    switch (errno) {
        case EACCES:
        case EPERM:
            return EHidOpenError::AccessDenied;
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            return EHidOpenError::NotFound;
        default:
            return EHidOpenError::Other;
    }
}
}  // namespace

CHidapiBackend::CHidapiBackend() : m_bInitialised(hid_init() == 0) {}

CHidapiBackend::~CHidapiBackend() {
    if (m_bInitialised) {
        hid_exit();
    }
}

std::vector<CHidInterfaceInfo> CHidapiBackend::Enumerate() {
    std::vector<CHidInterfaceInfo> found;
    if (!m_bInitialised) {
        return found;
    }
    hid_device_info* list = hid_enumerate(0, 0);
    for (const hid_device_info* info = list; info != nullptr; info = info->next) {
        if (info->path != nullptr) {
            found.push_back({info->path, info->vendor_id, info->product_id});
        }
    }
    hid_free_enumeration(list);
    std::sort(
        found.begin(), found.end(),
        [](const CHidInterfaceInfo& a, const CHidInterfaceInfo& b) { return a.path < b.path; });
    return found;
}

std::unique_ptr<CHidDevice> CHidapiBackend::Open(const std::string& path, EHidOpenError* error) {
    hid_device* handle = m_bInitialised ? hid_open_path(path.c_str()) : nullptr;
    if (handle == nullptr) {
        if (error != nullptr) {
            *error = m_bInitialised ? ClassifyOpenFailure(path) : EHidOpenError::Other;
        }
        return nullptr;
    }
    if (error != nullptr) {
        *error = EHidOpenError::None;
    }
    return std::make_unique<CHidapiDevice>(handle);
}

std::unique_ptr<CHotplugMonitor> CHidapiBackend::MonitorHotplug() {
    return CUdevHotplugMonitor::Create();
}
