#pragma once

#include <functional>
#include <string>
#include <vector>

#include "device/HidBackend.h"

struct hid_device_info;

// Where an interface is plugged in and its serial when hidapi gives none, by its path.
struct CInterfacePlace {
    std::function<std::string(const std::string& path)> location;
    std::function<std::string(const std::string& path)> serial;
};

// The interfaces of hidapi's enumeration list, in the list's own order: the system's (udev's),
// which is stable for the same set of devices. Entries without a path are left out. The serial
// is hidapi's serial_number, else what `place` says; the location is what `place` says.
std::vector<CHidInterfaceInfo> InterfacesOf(const hid_device_info* list,
                                            const CInterfacePlace& place = {});

// hidapi's wide text as UTF-8.
std::string Utf8Of(const wchar_t* text);
