/*
 * Watches udev's netlink stream for hidraw events and hands out arrivals and removals one at a
 * time. Create builds the context and a filtered, non-blocking monitor, and releases both on any
 * failure. Its descriptor then serves as the waitable, and NextEvent drains queued events until it
 * reaches a relevant one.
 */
#include "device/hidapi/UdevHotplugMonitor.h"

#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>

#include <cstring>

namespace {
// udev re-broadcasts events only once its daemon has processed them; without the daemon,
// nothing arrives on the "udev" source.
const char* EventSource() {
    // The daemon's control socket existing is taken as the sign that the daemon runs.
    return access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
}

bool MakeNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags != -1 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != -1;
}
}  // namespace

std::unique_ptr<CUdevHotplugMonitor> CUdevHotplugMonitor::Create() {
    udev* context = udev_new();
    if (context == nullptr) {
        return nullptr;
    }
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, EventSource());
    if (monitor != nullptr &&
        udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) >= 0 &&
        udev_monitor_enable_receiving(monitor) >= 0) {
        const int fd = udev_monitor_get_fd(monitor);
        // Non-blocking, so that NextEvent's receive loop ends when the queue is empty instead of
        // waiting.
        if (fd >= 0 && MakeNonBlocking(fd)) {
            return std::unique_ptr<CUdevHotplugMonitor>(
                new CUdevHotplugMonitor(context, monitor, fd));
        }
    }
    if (monitor != nullptr) {
        udev_monitor_unref(monitor);
    }
    udev_unref(context);
    return nullptr;
}

CUdevHotplugMonitor::~CUdevHotplugMonitor() {
    udev_monitor_unref(m_monitor);
    udev_unref(m_context);
}

bool CUdevHotplugMonitor::NextEvent(EHotplugEvent& event) {
    // Events with any other action are consumed and dropped. False means no arrival or removal is
    // queued right now.
    while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
        const char* action = udev_device_get_action(device);
        const bool arrival = action != nullptr && std::strcmp(action, "add") == 0;
        const bool removal = action != nullptr && std::strcmp(action, "remove") == 0;
        udev_device_unref(device);
        if (arrival || removal) {
            event = arrival ? EHotplugEvent::Arrival : EHotplugEvent::Removal;
            return true;
        }
    }
    return false;
}
