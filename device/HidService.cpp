/*
 * Turns hot-plug notifications into named arrivals and removals. The constructor registers with
 * the backend and takes a first listing. Update drains the registration's events, ignoring their
 * kinds, and calls Refresh. Refresh lists again, diffs against the stored listing with
 * DeviceChanges, stores the new listing and only then tells each observer, so an observer that
 * reads Present() already sees the new listing.
 */
#include "device/HidService.h"

#include <algorithm>

namespace {

bool Same(const CHidInterfaceInfo& a, const CHidInterfaceInfo& b) {
    return a.path == b.path && a.vendorId == b.vendorId && a.productId == b.productId &&
           a.location == b.location && a.serial == b.serial;
}

// The entries of `list` that `other` does not hold, as `kind`.
void AppendMissing(const std::vector<CHidInterfaceInfo>& list,
                   const std::vector<CHidInterfaceInfo>& other, EHotplugEvent kind,
                   std::vector<CDeviceEvent>& changes) {
    // The search is linear for each entry, and duplicates are not counted. If `list` holds an
    // entry twice and `other` holds it once, both copies count as kept and no event is made. If
    // `other` holds it not at all, two events are made.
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

CHidService::CHidService(CHidBackend& backend) : m_backend(backend) {
    m_monitor = m_backend.MonitorHotplugWithoutWindow();
    m_present = m_backend.Enumerate();
}

CWaitable CHidService::Waitable() const {
    return m_monitor ? m_monitor->Waitable() : CWaitable{};
}

void CHidService::Subscribe(CHidObserver& observer) {
    m_observers.push_back(&observer);
}

void CHidService::Unsubscribe(CHidObserver& observer) {
    std::erase(m_observers, &observer);
}

void CHidService::Update() {
    // Without a registration nothing signals a change, so every Update lists again. The events'
    // kinds are dropped because the fresh listing alone decides what changed.
    bool notified = m_monitor == nullptr;
    EHotplugEvent ignored;
    while (m_monitor && m_monitor->NextEvent(ignored)) {
        notified = true;
    }
    if (notified) {
        Refresh();
    }
}

void CHidService::Refresh() {
    std::vector<CHidInterfaceInfo> now = m_backend.Enumerate();
    const std::vector<CDeviceEvent> changes = DeviceChanges(m_present, now);
    m_present = std::move(now);
    for (const CDeviceEvent& change : changes) {
        // A copy: an observer may subscribe or unsubscribe while it is told.
        for (CHidObserver* observer : std::vector<CHidObserver*>(m_observers)) {
            // Skips an observer that an earlier observer in this round unsubscribed, so it is
            // never called after it has left.
            if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) {
                continue;  // unsubscribed meanwhile
            }
            if (change.kind == EHotplugEvent::Arrival) {
                observer->Added(change.device);
            } else {
                observer->Removed(change.device);
            }
        }
    }
}
