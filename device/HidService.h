#pragma once

#include <memory>
#include <vector>

#include "device/HidBackend.h"

// One HID interface that came or went, named: its path, IDs, location and serial as the
// backend listed them (for a removal, as they were last listed).
struct CDeviceEvent {
    EHotplugEvent kind = EHotplugEvent::Arrival;
    CHidInterfaceInfo device;
};

// Told of each HID interface that comes or goes, on the thread that owns the service.
class CHidObserver {
public:
    virtual void Added(const CHidInterfaceInfo& info) = 0;
    // `info` as the interface was last listed, though it is gone.
    virtual void Removed(const CHidInterfaceInfo& info) = 0;

protected:
    ~CHidObserver() = default;
};

// The device service: knows which HID interfaces are present and names each one that comes or
// goes. It owns the backend's hot-plug registration (one with a waitable wherever the system
// offers a source: on Windows the backend's hidden notification window) and the latest listing.
// Whenever the registration fires it lists the interfaces once and tells its observers the
// difference from the listing before: removals first, then arrivals, each in the backend's
// order. An interface whose path stays but whose IDs, location or serial change left and came
// back. Never blocks; the thread that built it (the owner's loop) uses it alone.
class CHidService {
public:
    // Registers for notifications, then lists the interfaces present now (they are not
    // arrivals), so that nothing can come between the two unseen.
    explicit CHidService(CHidBackend& backend);
    CHidService(const CHidService&) = delete;
    CHidService& operator=(const CHidService&) = delete;

    // Fires when the system has news (the owner's loop waits on it and then calls Update);
    // invalid when the backend gave no registration with one: the owner then calls Update
    // from time to time, or when it learns of a change some other way.
    CWaitable Waitable() const;
    bool HasRegistration() const { return m_monitor != nullptr; }

    // The interfaces of the latest listing, in the backend's order.
    const std::vector<CHidInterfaceInfo>& Present() const { return m_present; }

    // Observers are told of the changes found after they subscribed; one that is destroyed
    // unsubscribes first. Either may happen while observers are told of a change.
    void Subscribe(CHidObserver& observer);
    void Unsubscribe(CHidObserver& observer);

    // Takes the registration's notifications without blocking; when there were any, or when
    // there is no registration, lists the interfaces again and tells the observers what
    // changed.
    void Update();
    // Lists again and tells what changed, whatever the registration says.
    void Refresh();

private:
    CHidBackend& m_backend;
    std::unique_ptr<CHotplugMonitor> m_monitor;
    std::vector<CHidInterfaceInfo> m_present;
    std::vector<CHidObserver*> m_observers;
};

// The changes from `before` to `after`: removals first, then arrivals, each in its list's
// order.
std::vector<CDeviceEvent> DeviceChanges(const std::vector<CHidInterfaceInfo>& before,
                                        const std::vector<CHidInterfaceInfo>& after);
