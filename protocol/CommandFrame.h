#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/ByteOrder.h"

// One request to the boot loader: a 17-byte header and at most 46 payload bytes, sent in one
// 64-byte output report after the report ID. All fields little-endian and packed.
namespace CommandFrame {
constexpr uint8_t kMarker = 5;
constexpr size_t kHeaderSize = 17;
// 17 + 46 = the 63 bytes an output report carries: the piece of an image that one data block
// sends (PIECE_SIZE).
constexpr size_t kMaxPayload = 46;
constexpr size_t kBufferSize = 65;
constexpr size_t kMaxLength = 47;  // what a length is cut to

constexpr size_t kOffsetMarker = 0;
constexpr size_t kOffsetCommand = 1;
constexpr size_t kOffsetReserved = 3;
constexpr size_t kOffsetLength = 5;
constexpr size_t kOffsetChecksum = 7;
constexpr size_t kOffsetTotalSize = 9;
constexpr size_t kOffsetAddress = 13;
constexpr size_t kOffsetPayload = 17;
}  // namespace CommandFrame

// The bytes of an image that one data block carries, everywhere: the run's pieces, the
// boot loader's limit, the emulated gamepad's check.
constexpr uint8_t PIECE_SIZE = CommandFrame::kMaxPayload;

constexpr uint16_t CMD_GET_INFO = 0x21;
constexpr uint16_t CMD_BEGIN = 0x04;
constexpr uint16_t CMD_WRITE_DATA = 0x03;
constexpr uint16_t CMD_FINISH = 0xC4;
constexpr uint16_t CMD_RESTART = 0x07;

// One reply as the device link delivers it: 64 bytes.
namespace ReplyReport {
constexpr size_t kSize = 64;
constexpr size_t kOffsetLeadByte = 0;
constexpr size_t kOffsetMarker = 1;
constexpr size_t kOffsetStatus = 2;
constexpr size_t kOffsetCommandEcho = 4;
}  // namespace ReplyReport

// CRC-16/MODBUS, bit by bit. A count of 0 or less gives 0xFFFF.
uint16_t Crc16(const uint8_t* data, int32_t count);

// True when `reply` (64 bytes) is an accepted answer to `command`: lead byte 0 or 2,
// marker 5, status 0, command echo equal to `command`.
bool IsAcceptedReply(const uint8_t* reply, uint16_t command);
// The status of a reply that answers `command` but refuses it (well-formed, echo equal to
// `command`, status not 0); 0 for any other reply.
uint16_t RefusalStatus(const uint8_t* reply, uint16_t command);

// Builds a frame into `frame` (at least kBufferSize bytes) and answers its size. A length
// above 47 is cut to 47 (a 64-byte frame, the most the buffer holds); callers send at most 46,
// all that one report carries.
size_t BuildCommandFrame(uint8_t* frame, const uint8_t* payload, uint32_t length, uint32_t address,
                         uint32_t totalSize, uint16_t command, uint16_t reserved,
                         bool withChecksum);
