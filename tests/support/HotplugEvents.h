#pragma once

#include <vector>

#include "device/HidBackend.h"

// Takes every event that waits on `monitor`, in order.
inline std::vector<EHotplugEvent> Drain(CHotplugMonitor& monitor) {
    std::vector<EHotplugEvent> events;
    EHotplugEvent event;
    while (monitor.NextEvent(event)) {
        events.push_back(event);
    }
    return events;
}
