/*
 * The Linux backend over hidapi. Enumerate converts hidapi's list into interface entries and adds
 * each one's USB port and serial. Open accepts only a hidraw character node, checked through stat
 * and sysfs, before hid_open_path, and reads the reason for a failure from errno. OpenFor checks
 * the node, takes an advisory lock for the requested access, then opens through Open and wraps the
 * lock with the device. hid_init runs once in the constructor; if it failed, Enumerate returns
 * nothing and every open fails with Other.
 */
#include "device/hidapi/HidapiBackend.h"

#include "device/AdvisoryLock.h"

#include <hidapi.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "device/hidapi/HidapiDevice.h"
#include "device/hidapi/InterfaceList.h"
#include "device/hidapi/UdevHotplugMonitor.h"
#include "device/hidapi/UsbPort.h"

namespace {
EHidOpenError ErrorFromErrno(int error) {
    switch (error) {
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

// hidapi keeps no errno of its own, so after a refused open the node is asked again directly.
EHidOpenError ClassifyOpenFailure(const std::string& path) {
    // If the node is readable and writable, permissions were not the cause, so the failure is
    // Other. Otherwise errno decides: EACCES gives AccessDenied and ENOENT gives NotFound.
    return access(path.c_str(), R_OK | W_OK) == 0 ? EHidOpenError::Other : ErrorFromErrno(errno);
}

// hidapi may only be given hidraw nodes: it mishandles other files (it has crashed on a
// character device that is not hidraw). sysfs names each character device's subsystem.
EHidOpenError CheckHidrawNode(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        return ErrorFromErrno(errno);
    }
    if (!S_ISCHR(status.st_mode)) {
        return EHidOpenError::Other;
    }
    // For a node with major 241 and minor 0 this builds /sys/dev/char/241:0/subsystem, a link into
    // the subsystem's directory.
    const std::string subsystemLink = "/sys/dev/char/" + std::to_string(major(status.st_rdev)) +
                                      ":" + std::to_string(minor(status.st_rdev)) + "/subsystem";
    char subsystem[PATH_MAX];
    // realpath resolves the link; only a target whose path ends in "/hidraw" passes, and a failed
    // resolve counts as Other.
    if (realpath(subsystemLink.c_str(), subsystem) == nullptr ||
        !std::string_view(subsystem).ends_with("/hidraw")) {
        return EHidOpenError::Other;
    }
    return EHidOpenError::None;
}
}  // namespace

// Records whether hid_init succeeded, so hid_exit runs only after a successful init.
CHidapiBackend::CHidapiBackend() : m_bInitialised(hid_init() == 0) {}

CHidapiBackend::~CHidapiBackend() {
    if (m_bInitialised) {
        hid_exit();
    }
}

std::vector<CHidInterfaceInfo> CHidapiBackend::Enumerate() {
    if (!m_bInitialised) {
        return {};
    }
    // No sorting of path strings: "/dev/hidraw10" would come before "/dev/hidraw2".
    hid_device_info* list = hid_enumerate(0, 0);
    const CUsbPortLookup usb;
    const CInterfacePlace place{[&usb](const std::string& path) { return usb.PortOf(path); },
                                [&usb](const std::string& path) { return usb.SerialOf(path); }};
    // The entries are built before the hidapi list is freed on the next line.
    std::vector<CHidInterfaceInfo> found = InterfacesOf(list, place);
    hid_free_enumeration(list);
    return found;
}

std::unique_ptr<CHidDevice> CHidapiBackend::Open(const std::string& path, EHidOpenError* error) {
    // Without a successful init, the path is never examined.
    EHidOpenError result = m_bInitialised ? CheckHidrawNode(path) : EHidOpenError::Other;
    hid_device* handle = nullptr;
    if (result == EHidOpenError::None) {
        handle = hid_open_path(path.c_str());
        result = handle != nullptr ? EHidOpenError::None : ClassifyOpenFailure(path);
    }
    if (handle == nullptr) {
        if (error != nullptr) {
            *error = result;
        }
        return nullptr;
    }
    if (error != nullptr) {
        *error = EHidOpenError::None;
    }
    return std::make_unique<CHidapiDevice>(handle);
}

std::unique_ptr<CHidDevice> CHidapiBackend::OpenFor(const std::string& path, EHidAccess access,
                                                    EHidOpenError* error) {
    // Lets `result` always be a reference. The caller gets the reason from whichever step failed
    // last: the node check, the claim or the open.
    EHidOpenError ignored;
    EHidOpenError& result = error ? *error : ignored;
    // Only a hidraw node is opened for the claim, as for hidapi.
    result = m_bInitialised ? CheckHidrawNode(path) : EHidOpenError::Other;
    if (result != EHidOpenError::None) {
        return nullptr;
    }
    // The claim is taken before the device is opened, so a refused claim leaves nothing open. Take
    // writes its reason into `result`.
    std::unique_ptr<CAdvisoryLock> claim = CAdvisoryLock::Take(path, access, false, result);
    if (!claim) {
        return nullptr;
    }
    std::unique_ptr<CHidDevice> device = Open(path, &result);
    if (!device) {
        return nullptr;
    }
    // The device and its claim are kept together, so the claim ends when the device object is
    // destroyed.
    return std::make_unique<CClaimedHidDevice>(std::move(device), std::move(claim));
}

// The window is not used: udev provides a waitable whether or not a window exists.
std::unique_ptr<CHotplugMonitor> CHidapiBackend::MonitorHotplug(const CNotifyWindow*) {
    return CUdevHotplugMonitor::Create();
}
