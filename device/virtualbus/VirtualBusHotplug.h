#pragma once

#include <deque>
#include <memory>
#include <string>

#include "device/HidBackend.h"
#include "device/virtualbus/UniqueFd.h"

// Arrivals and removals of interfaces on a virtual bus, learnt from inotify on its directory.
// Only names of interfaces count; hidden names that a device binds before it moves its
// socket into place, and any other files, are passed over.
class CVirtualBusHotplugMonitor : public CHotplugMonitor {
public:
    // Null when the directory cannot be watched.
    static std::unique_ptr<CVirtualBusHotplugMonitor> Watch(const std::string& busDirectory);

    CWaitable Waitable() const override { return {m_inotify.Get()}; }
    bool NextEvent(EHotplugEvent& event) override;

private:
    explicit CVirtualBusHotplugMonitor(CUniqueFd inotify) : m_inotify(std::move(inotify)) {}

    // Reads what the kernel holds without blocking; false when nothing was there.
    bool ReadEvents();

    CUniqueFd m_inotify;
    std::deque<EHotplugEvent> m_events;
};
