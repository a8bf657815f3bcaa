/*
 * Drives the updater's device link the way a host does: Connect finds and opens the device, Send
 * frames one command into a report, Read returns one reply, and Request pairs the two and checks
 * the reply's marker and echo. WriteImage builds a whole transfer from Begin and block-sized
 * WriteBlock calls. TestImage supplies varied bytes to write.
 */
#include "LinkDriver.h"

#include <gtest/gtest.h>

#include <algorithm>

bool CLinkDriver::Connect() {
    if (Hid().FindDevice() != 1 || Hid().OpenDevice() != 1) {
        return false;
    }
    // Generous, so that a loaded machine does not turn a slow reply into a missing one; tests
    // that expect no reply set a short time-out themselves.
    Hid().SetTimeout(5000);
    return true;
}

void CLinkDriver::Send(uint16_t command, const Bytes& payload, uint32_t address, uint32_t totalSize,
                       bool withChecksum) {
    uint8_t frame[CommandFrame::kBufferSize];
    // An empty payload passes a null pointer with size zero. The frame's length comes back from
    // BuildCommandFrame and is narrowed to a byte for WriteReport.
    const size_t size = BuildCommandFrame(frame, payload.empty() ? nullptr : payload.data(),
                                          static_cast<uint32_t>(payload.size()), address, totalSize,
                                          command, 0, withChecksum);
    EXPECT_EQ(Hid().WriteReport(frame, static_cast<uint8_t>(size)), 1);
}

uint32_t CLinkDriver::Read(Reply& reply) {
    return Hid().ReadReport(reply.data(), 64);
}

int CLinkDriver::Request(uint16_t command, const Bytes& payload, uint32_t address,
                         uint32_t totalSize, bool withChecksum) {
    Send(command, payload, address, totalSize, withChecksum);
    Reply reply{};
    // A read error, a missing marker and a reply to another command all give -1, so callers cannot
    // tell a timeout from a stray reply.
    if (Read(reply) != 0 || reply[ReplyReport::kOffsetMarker] != CommandFrame::kMarker ||
        ReadU16(reply.data() + ReplyReport::kOffsetCommandEcho) != command) {
        return -1;
    }
    return ReadU16(reply.data() + ReplyReport::kOffsetStatus);
}

int CLinkDriver::Finish(uint32_t imageSize, uint32_t versionWord) {
    Bytes payload(8);
    WriteU32(payload.data(), imageSize);
    WriteU32(payload.data() + 4, versionWord);
    return Request(CMD_FINISH, payload, 0, 8);
}

bool CLinkDriver::WriteImage(const Bytes& image, uint32_t address) {
    const auto size = static_cast<uint32_t>(image.size());
    if (Begin(address, size) != 0) {
        return false;
    }
    for (uint32_t offset = 0; offset < size; offset += PIECE_SIZE) {
        // The last block may be shorter: a 1000-byte image gives 21 blocks of 46 bytes and one of
        // 34.
        const uint32_t length = std::min<uint32_t>(PIECE_SIZE, size - offset);
        const Bytes block(image.begin() + offset, image.begin() + offset + length);
        // Each block goes to address + offset, while the size sent stays the size of the whole
        // image.
        if (WriteBlock(block, address + offset, size) != 0) {
            return false;
        }
    }
    return true;
}

Bytes TestImage(size_t size) {
    Bytes image(size);
    for (size_t i = 0; i < size; ++i) {
        // Each byte steps by 7, plus one extra step every 251 bytes. For example, index 1 gives 7,
        // and index 251 gives (1757 + 1) & 0xFF = 222.
        image[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    }
    return image;
}
