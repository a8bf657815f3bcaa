#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TempBus.h"
#include "device/Hid.h"
#include "device/virtualbus/VirtualBusBackend.h"
#include "emulator/GamepadEmulator.h"
#include "protocol/CommandFrame.h"

using Bytes = std::vector<uint8_t>;
using Reply = std::array<uint8_t, 64>;

// One emulated gamepad on a fresh bus, and the updater's device link to it: requests go out as
// real 64-byte reports through CHid, replies come back as CHid::ReadReport delivers them.
class CEmulatorRig {
public:
    explicit CEmulatorRig(const std::function<void(CEmulatorOptions&)>& configure = {});

    CGamepadEmulator& Emulator() { return *m_emulator; }
    CHid& Hid() { return m_hid; }
    CVirtualBusBackend& Backend() { return m_backend; }
    const CTempBus& Bus() const { return m_bus; }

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
    // Waits until every request that reached the gamepad is handled and its replies sent.
    bool WaitSettled(uint64_t reportsReceived);

private:
    CTempBus m_bus;
    CVirtualBusBackend m_backend{m_bus.Path()};
    CHid m_hid{m_backend};
    std::unique_ptr<CGamepadEmulator> m_emulator;
};

// Bytes that differ from their neighbours and from erased flash.
Bytes TestImage(size_t size);
