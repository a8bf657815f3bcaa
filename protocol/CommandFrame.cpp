/*
 * Builds boot-loader request frames and judges their replies. Crc16 checksums a payload, and
 * BuildCommandFrame lays out the header and payload in a zeroed buffer. IsAcceptedReply and
 * RefusalStatus apply the same lead-byte, marker and echo tests and differ only in how they treat
 * the status. So a well-formed answer to the command is either accepted (status 0) or refused, and
 * then RefusalStatus returns its status.
 */
#include "protocol/CommandFrame.h"

#include <algorithm>
#include <cstring>

uint16_t Crc16(const uint8_t* data, int32_t count) {
    static constexpr uint16_t kTable[2] = {0x0000, 0xA001};
    uint16_t crc = 0xFFFF;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t b = data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // The low bit of (b ^ crc) picks the table entry: 0 only shifts, 1 shifts and XORs the
            // second entry, so no branch is needed per bit.
            crc = static_cast<uint16_t>((crc >> 1) ^ kTable[(b ^ crc) & 1]);
            b = static_cast<uint8_t>(b >> 1);
        }
    }
    return crc;
}

bool IsAcceptedReply(const uint8_t* reply, uint16_t command) {
    const uint8_t lead = reply[ReplyReport::kOffsetLeadByte];
    return (lead == 0 || lead == 2) && reply[ReplyReport::kOffsetMarker] == CommandFrame::kMarker &&
           ReadU16(reply + ReplyReport::kOffsetStatus) == 0 &&
           ReadU16(reply + ReplyReport::kOffsetCommandEcho) == command;
}

uint16_t RefusalStatus(const uint8_t* reply, uint16_t command) {
    const uint8_t lead = reply[ReplyReport::kOffsetLeadByte];
    const bool answers = (lead == 0 || lead == 2) &&
                         reply[ReplyReport::kOffsetMarker] == CommandFrame::kMarker &&
                         ReadU16(reply + ReplyReport::kOffsetCommandEcho) == command;
    // An accepted reply also yields 0 here, since its status is 0; only a non-zero result marks a
    // refusal.
    return answers ? ReadU16(reply + ReplyReport::kOffsetStatus) : 0;
}

size_t BuildCommandFrame(uint8_t* frame, const uint8_t* payload, uint32_t length, uint32_t address,
                         uint32_t totalSize, uint16_t command, uint16_t reserved,
                         bool withChecksum) {
    using namespace CommandFrame;
    // The whole 65-byte buffer is zeroed, so bytes that no setter touches and bytes past the
    // payload go out as 0.
    std::memset(frame, 0, kBufferSize);
    frame[kOffsetMarker] = kMarker;
    length = std::min<uint32_t>(length, kMaxLength);
    WriteU16(frame + kOffsetCommand, command);
    WriteU16(frame + kOffsetReserved, reserved);
    WriteU16(frame + kOffsetLength, static_cast<uint16_t>(length));
    WriteU32(frame + kOffsetTotalSize, totalSize);
    WriteU32(frame + kOffsetAddress, address);
    // The checksum covers the cut length, e.g. a 46-byte block is summed over 46 bytes. With a
    // null payload nothing is summed, and the CRC of no bytes is written.
    const uint16_t checksum =
        withChecksum ? Crc16(payload, payload ? static_cast<int32_t>(length) : 0) : 0;
    WriteU16(frame + kOffsetChecksum, checksum);
    if (payload == nullptr) {
        // With no payload only the 17-byte header is sent, although the length field still holds
        // whatever length was passed.
        return kHeaderSize;
    }
    std::memcpy(frame + kOffsetPayload, payload, length);
    return kHeaderSize + length;
}
