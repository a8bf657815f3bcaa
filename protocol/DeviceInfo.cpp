#include "protocol/DeviceInfo.h"

#include <cstdio>

#include "common/ByteOrder.h"

DeviceInfo DecodeDeviceInfo(const uint8_t* reply) {
    DeviceInfo info;
    const uint8_t* version = reply + DeviceInfoOffsets::kVersion;
    info.version = version[0] | (uint32_t{version[1]} << 8) | (uint32_t{version[2]} << 16);
    info.beta = version[2];
    info.productId = ReadU16(reply + DeviceInfoOffsets::kProductId);
    info.revision = ReadU16(reply + DeviceInfoOffsets::kRevision);
    return info;
}

std::string FormatDeviceTitle(const std::string& caption, const DeviceInfo& info) {
    const double version = (info.version & 0xFFFF) / 100.0;
    char title[256];
    if (info.beta == 0) {
        std::snprintf(title, sizeof title, "%s (GamePad V%0.2f  rev %d)", caption.c_str(), version,
                      int{info.revision});
    } else {
        std::snprintf(title, sizeof title, "%s (GamePad V%0.2f beta%d  rev %d)", caption.c_str(),
                      version, int{info.beta}, int{info.revision});
    }
    return title;
}

uint32_t g_dwDeviceVersion = 0x5A5A5A5A;
