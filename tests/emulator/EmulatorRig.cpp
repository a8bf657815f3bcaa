#include "EmulatorRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "protocol/CommandFrame.h"

CEmulatorRig::CEmulatorRig(const std::function<void(CEmulatorOptions&)>& configure) {
    CEmulatorOptions options;
    options.busDirectory = m_bus.Path();
    options.restartPauseMs = 20;
    if (configure) {
        configure(options);
    }
    m_emulator = std::make_unique<CGamepadEmulator>(options);
    std::string error;
    EXPECT_TRUE(m_emulator->Start(&error)) << error;
}

bool CEmulatorRig::Connect() {
    if (m_hid.FindDevice() != 1 || m_hid.OpenDevice() != 1) {
        return false;
    }
    // Generous, so that a loaded machine does not turn a slow reply into a missing one; tests
    // that expect no reply set a short time-out themselves.
    m_hid.SetTimeout(5000);
    return true;
}

void CEmulatorRig::Send(uint16_t command, const Bytes& payload, uint32_t address,
                        uint32_t totalSize, bool withChecksum) {
    uint8_t frame[CommandFrame::kBufferSize];
    const size_t size = BuildCommandFrame(frame, payload.empty() ? nullptr : payload.data(),
                                          static_cast<uint32_t>(payload.size()), address, totalSize,
                                          command, 0, withChecksum);
    EXPECT_EQ(m_hid.WriteReport(frame, static_cast<uint8_t>(size)), 1);
}

uint32_t CEmulatorRig::Read(Reply& reply) {
    return m_hid.ReadReport(reply.data(), 64);
}

int CEmulatorRig::Request(uint16_t command, const Bytes& payload, uint32_t address,
                          uint32_t totalSize, bool withChecksum) {
    Send(command, payload, address, totalSize, withChecksum);
    Reply reply{};
    if (Read(reply) != 0 || reply[ReplyReport::kOffsetMarker] != CommandFrame::kMarker ||
        ReadU16(reply.data() + ReplyReport::kOffsetCommandEcho) != command) {
        return -1;
    }
    return ReadU16(reply.data() + ReplyReport::kOffsetStatus);
}

int CEmulatorRig::Finish(uint32_t imageSize, uint32_t versionWord) {
    Bytes payload(8);
    WriteU32(payload.data(), imageSize);
    WriteU32(payload.data() + 4, versionWord);
    return Request(CMD_FINISH, payload, 0, 8);
}

bool CEmulatorRig::WriteImage(const Bytes& image, uint32_t address) {
    const auto size = static_cast<uint32_t>(image.size());
    if (Begin(address, size) != 0) {
        return false;
    }
    for (uint32_t offset = 0; offset < size; offset += CommandFrame::kMaxPayload) {
        const uint32_t length = std::min<uint32_t>(CommandFrame::kMaxPayload, size - offset);
        const Bytes block(image.begin() + offset, image.begin() + offset + length);
        if (WriteBlock(block, address + offset, size) != 0) {
            return false;
        }
    }
    return true;
}

bool CEmulatorRig::WaitSettled(uint64_t reportsReceived) {
    return m_emulator->WaitUntil(
        [&](const CEmulatorSnapshot& s) {
            return s.stats.reportsReceived >= reportsReceived && s.pendingWork == 0;
        },
        std::chrono::seconds(10));
}

Bytes TestImage(size_t size) {
    Bytes image(size);
    for (size_t i = 0; i < size; ++i) {
        image[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    }
    return image;
}
