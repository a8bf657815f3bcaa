/*
 * Decodes version, beta, product ID and revision from an identification reply, and holds the last
 * reported version (0x5A5A5A5A before any).
 */
#include "protocol/DeviceInfo.h"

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

uint32_t g_dwDeviceVersion = 0x5A5A5A5A;
