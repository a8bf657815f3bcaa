#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "device/Hid.h"
#include "protocol/CommandFrame.h"

using Bytes = std::vector<uint8_t>;
using Reply = std::array<uint8_t, 64>;

// Requests and replies through the updater's device link, whatever backend is under it:
// requests go out as real 64-byte reports through CHid, replies come back as
// CHid::ReadReport delivers them.
class CLinkDriver {
public:
    virtual ~CLinkDriver() = default;
    virtual CHid& Hid() = 0;

    // FindDevice and OpenDevice; false when either fails.
    bool Connect();
    void Send(uint16_t command, const Bytes& payload = {}, uint32_t address = 0,
              uint32_t totalSize = 0, bool withChecksum = false);
    // CHid::ReadReport's result; the reply lands in `reply`.
    uint32_t Read(Reply& reply);
    // Sends and reads one reply. The reply's status, or -1 when none came or it did not echo
    // the command.
    int Request(uint16_t command, const Bytes& payload = {}, uint32_t address = 0,
                uint32_t totalSize = 0, bool withChecksum = false);
    int Begin(uint32_t address, uint32_t size) { return Request(CMD_BEGIN, {}, address, size); }
    int WriteBlock(const Bytes& block, uint32_t address, uint32_t imageSize) {
        return Request(CMD_WRITE_DATA, block, address, imageSize, true);
    }
    int Finish(uint32_t imageSize, uint32_t versionWord);
    // Writes `image` at `address` in blocks of 46 bytes after CMD_BEGIN; false at the first
    // block that is not accepted.
    bool WriteImage(const Bytes& image, uint32_t address);
};

// Bytes that differ from their neighbours and from erased flash.
Bytes TestImage(size_t size);
