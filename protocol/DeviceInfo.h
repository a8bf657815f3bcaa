#pragma once

#include <cstdint>
#include <string>

// What identification learns from an accepted CMD_GET_INFO reply.
struct DeviceInfo {
    uint32_t version = 0;  // version in hundredths (low 16 bits), beta in bits 16 to 23
    uint8_t beta = 0;
    uint16_t productId = 0;
    uint16_t revision = 0;
};

// Offsets of the reply bytes that carry the fields.
namespace DeviceInfoOffsets {
constexpr size_t kVersion = 18;  // three bytes: version low, version high, beta
constexpr size_t kProductId = 22;
constexpr size_t kRevision = 26;
}  // namespace DeviceInfoOffsets

DeviceInfo DecodeDeviceInfo(const uint8_t* reply);

// The firmware version that the last accepted identification reported: version in the low
// 16 bits, beta in bits 16 to 23. 0x5A5A5A5A until the first identification. Written on the
// window thread, read by an update run that the dialog keeps identification away from.
extern uint32_t g_dwDeviceVersion;
