#pragma once

#include <cstdint>
#include <vector>

#include "device/HidBackend.h"
#include "device/win32/HidHeaders.h"

// The SetupAPI calls that the walk over the HID interfaces makes, so that the walk can be
// driven by a made-up set as well as by the system's (CSetupApiInterfaceSet).
class CDeviceInterfaceSet {
public:
    virtual ~CDeviceInterfaceSet() = default;

    // SetupDiEnumDeviceInterfaces: false when no interface has this index (the end).
    virtual bool EnumInterface(DWORD index, SP_DEVICE_INTERFACE_DATA& data) = 0;
    // SetupDiGetDeviceInterfaceDetailW: with a null `detail` and a zero `size`, only the size
    // needed goes to `required`.
    virtual bool GetDetail(SP_DEVICE_INTERFACE_DATA& data,
                           SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD size,
                           DWORD* required) = 0;
    // The vendor and product ID of the interface at `path`; false when they cannot be read.
    virtual bool ReadIds(const wchar_t* path, uint16_t& vendorId, uint16_t& productId) = 0;
    // Where the interface at `path` is plugged in and its serial, into `info`; a set that
    // cannot tell leaves them empty.
    virtual void ReadPlace(SP_DEVICE_INTERFACE_DATA& data, const wchar_t* path,
                           CHidInterfaceInfo& info) {
        static_cast<void>(data);
        static_cast<void>(path);
        static_cast<void>(info);
    }
};

// Every interface of `set` whose path and IDs can be read, in the set's order. One detail
// buffer serves the whole walk: it is made when first needed and made again, larger, when an
// interface's path does not fit; an interface whose detail cannot be read even then, or whose
// IDs cannot be read, is passed over.
std::vector<CHidInterfaceInfo> WalkHidInterfaces(CDeviceInterfaceSet& set);
