#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "device/HidBackend.h"

// One HID interface that came or went, named: its path, IDs, location and serial as the
// backend listed them (for a removal, as they were last listed).
struct CDeviceEvent {
    EHotplugEvent kind = EHotplugEvent::Arrival;
    CHidInterfaceInfo device;
};

// Watches a backend's HID interfaces come and go and says which. It owns the backend's
// hot-plug registration; whenever that fires, it lists the interfaces again and reports the
// difference from the listing before: removals first, then arrivals, each in the backend's
// order. An interface whose path stays but whose IDs, location or serial change left and came
// back. Never blocks; one thread uses it.
class CDeviceWatcher {
public:
    // Lists the interfaces present now (they are not arrivals) and registers for notifications,
    // for `window` when the system notifies windows (see CHidBackend::MonitorHotplug).
    explicit CDeviceWatcher(CHidBackend& backend, const CNotifyWindow* window = nullptr);

    // Fires when the system has news; invalid when the backend gave no registration with one.
    // Without one, the owner calls Poll when it learns of a change (a window's WM_DEVICECHANGE)
    // or from time to time.
    CWaitable Waitable() const;
    bool HasRegistration() const { return m_monitor != nullptr; }

    // The interfaces of the latest listing, in the backend's order.
    const std::vector<CHidInterfaceInfo>& Present() const { return m_present; }

    // Lists again and queues what changed since the latest listing.
    void Poll();

    // The next change, false when none waits. Takes the registration's notifications first,
    // without blocking, and lists again when there were any.
    bool NextEvent(CDeviceEvent& event);

private:
    CHidBackend& m_backend;
    std::unique_ptr<CHotplugMonitor> m_monitor;
    std::vector<CHidInterfaceInfo> m_present;
    std::deque<CDeviceEvent> m_waiting;
};

// The changes from `before` to `after`: removals first, then arrivals, each in its list's
// order.
std::vector<CDeviceEvent> DeviceChanges(const std::vector<CHidInterfaceInfo>& before,
                                        const std::vector<CHidInterfaceInfo>& after);
