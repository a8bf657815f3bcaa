#pragma once

#include <vector>

#include "device/HidBackend.h"

struct hid_device_info;

// The interfaces of hidapi's enumeration list, in the list's own order: the system's (udev's),
// which is stable for the same set of devices. Entries without a path are left out.
std::vector<CHidInterfaceInfo> InterfacesOf(const hid_device_info* list);
