/*
 * Keeps the latest listing of a backend's HID interfaces and turns each change in it into queued
 * removal and arrival events. A hot-plug notification only triggers a new listing, and its own
 * kind is discarded. Events come from comparing the whole listing before and after, so missed or
 * repeated notifications cost nothing.
 */
#include "device/DeviceWatcher.h"

#include <algorithm>

namespace {

// Every field must match; a change in any one turns the entry into a removal plus an arrival.
bool Same(const CHidInterfaceInfo& a, const CHidInterfaceInfo& b) {
    return a.path == b.path && a.vendorId == b.vendorId && a.productId == b.productId &&
           a.location == b.location && a.serial == b.serial;
}

// The entries of `list` that `other` does not hold, as `kind`.
void AppendMissing(const std::vector<CHidInterfaceInfo>& list,
                   const std::vector<CHidInterfaceInfo>& other, EHotplugEvent kind,
                   std::vector<CDeviceEvent>& changes) {
    for (const CHidInterfaceInfo& info : list) {
        const bool kept =
            std::any_of(other.begin(), other.end(),
                        [&info](const CHidInterfaceInfo& o) { return Same(info, o); });
        if (!kept) {
            changes.push_back({kind, info});
        }
    }
}

}  // namespace

std::vector<CDeviceEvent> DeviceChanges(const std::vector<CHidInterfaceInfo>& before,
                                        const std::vector<CHidInterfaceInfo>& after) {
    std::vector<CDeviceEvent> changes;
    AppendMissing(before, after, EHotplugEvent::Removal, changes);
    AppendMissing(after, before, EHotplugEvent::Arrival, changes);
    return changes;
}

CDeviceWatcher::CDeviceWatcher(CHidBackend& backend, const CNotifyWindow* window)
    : m_backend(backend) {
    // Registered before the first listing, so that nothing can come between them unseen.
    m_monitor = window != nullptr ? m_backend.MonitorHotplug(window)
                                  : m_backend.MonitorHotplugWithoutWindow();
    m_present = m_backend.Enumerate();
}

CWaitable CDeviceWatcher::Waitable() const {
    return m_monitor ? m_monitor->Waitable() : CWaitable{};
}

void CDeviceWatcher::Poll() {
    std::vector<CHidInterfaceInfo> now = m_backend.Enumerate();
    for (CDeviceEvent& change : DeviceChanges(m_present, now)) {
        m_waiting.push_back(std::move(change));
    }
    m_present = std::move(now);
}

bool CDeviceWatcher::NextEvent(CDeviceEvent& event) {
    // All pending notifications are drained first, so a burst of them leads to a single new
    // listing.
    bool notified = false;
    EHotplugEvent ignored;
    while (m_monitor && m_monitor->NextEvent(ignored)) {
        notified = true;
    }
    if (notified) {
        Poll();
    }
    if (m_waiting.empty()) {
        return false;
    }
    // Events queued by an earlier explicit Poll are handed out even when no notification was
    // pending.
    event = std::move(m_waiting.front());
    m_waiting.pop_front();
    return true;
}
