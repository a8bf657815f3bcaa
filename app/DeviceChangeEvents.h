#pragma once

#include <cstdint>

#include "device/HidBackend.h"

// Device-change event types as the dialog receives them; the values are the system's own
// (Windows hands them over unchanged in WM_DEVICECHANGE).
enum EDeviceChange : uint32_t {
    kDevNodesChanged = 0x0007,
    kDeviceArrival = 0x8000,
    kDeviceQueryRemove = 0x8001,
    kDeviceRemoveComplete = 0x8004,
};

// The one place where a backend's hot-plug event becomes a device-change event type.
constexpr uint32_t DeviceChangeFor(EHotplugEvent event) {
    return event == EHotplugEvent::Arrival ? kDeviceArrival : kDeviceRemoveComplete;
}
