#include "protocol/BootLoader.h"

#include <chrono>
#include <thread>

namespace {
constexpr int kIdentifyAttempts = 10;
constexpr auto kBeginFirstPause = std::chrono::milliseconds(100);
constexpr int kBeginAttempts = 3000;
constexpr auto kBeginPause = std::chrono::milliseconds(1);
constexpr int kDataAttempts = 20;
constexpr int kFinishCycles = 10;
constexpr int kFinishAttemptsPerCycle = 20;
}  // namespace

CBootLoader::CBootLoader(CHid& hid) : m_hid(hid) {}

bool CBootLoader::SendCommand(const uint8_t* payload, uint32_t length, uint32_t address,
                              uint32_t totalSize, uint16_t command, uint16_t reserved,
                              bool withChecksum) {
    uint8_t frame[CommandFrame::kBufferSize];
    const size_t size = BuildCommandFrame(frame, payload, length, address, totalSize, command,
                                          reserved, withChecksum);
    return m_hid.WriteReport(frame, static_cast<uint8_t>(size)) != 0;
}

bool CBootLoader::ReadAcceptedReply(uint16_t command) {
    return m_hid.ReadReport(m_replyReport.data(), ReplyReport::kSize) == 0 &&
           IsAcceptedReply(m_replyReport.data(), command);
}

int CBootLoader::Identify(DeviceInfo& info) {
    m_hid.DiscardPendingReports();
    SendCommand(nullptr, 0, 0, 0, CMD_GET_INFO, 0, false);
    for (int attempt = 0; attempt < kIdentifyAttempts; ++attempt) {
        if (m_hid.ReadReport(m_replyReport.data(), ReplyReport::kSize) != 0) {
            SendCommand(nullptr, 0, 0, 0, CMD_GET_INFO, 0, false);
            continue;
        }
        if (IsAcceptedReply(m_replyReport.data(), CMD_GET_INFO)) {
            info = DecodeDeviceInfo(m_replyReport.data());
            return 1;
        }
    }
    return 0;
}

int CBootLoader::Begin(uint32_t startAddress, uint32_t imageSize) {
    m_beginRefusal = 0;
    m_hid.DiscardPendingReports();
    SendCommand(nullptr, 0, startAddress, imageSize, CMD_BEGIN, 0, false);
    std::this_thread::sleep_for(kBeginFirstPause);
    for (int attempt = 0; attempt < kBeginAttempts; ++attempt) {
        if (ReadAcceptedReply(CMD_BEGIN)) {
            return 1;
        }
        if (const uint16_t status = RefusalStatus(m_replyReport.data(), CMD_BEGIN); status != 0) {
            m_beginRefusal = status;
        }
        if (StopRequested()) {
            return 0;
        }
        std::this_thread::sleep_for(kBeginPause);
    }
    return 0;
}

int CBootLoader::WriteData(const uint8_t* block, uint32_t address, uint32_t length,
                           uint32_t imageSize) {
    if (length > CommandFrame::kMaxPayload) {
        return 0;
    }
    m_hid.DiscardPendingReports();
    SendCommand(block, length, address, imageSize, CMD_WRITE_DATA, 0, true);
    for (int attempt = 0; attempt < kDataAttempts; ++attempt) {
        if (ReadAcceptedReply(CMD_WRITE_DATA)) {
            return 1;
        }
    }
    return 0;
}

int CBootLoader::Finish(uint32_t imageSize, uint32_t versionWord) {
    uint8_t payload[8];
    WriteU32(payload, imageSize);
    WriteU32(payload + 4, versionWord);
    m_hid.DiscardPendingReports();
    SendCommand(payload, sizeof payload, 0, sizeof payload, CMD_FINISH, 0, false);
    for (int cycle = 0; cycle < kFinishCycles; ++cycle) {
        for (int attempt = 0; attempt < kFinishAttemptsPerCycle; ++attempt) {
            if (ReadAcceptedReply(CMD_FINISH)) {
                return 1;
            }
        }
        SendCommand(payload, sizeof payload, 0, sizeof payload, CMD_FINISH, 0, false);
    }
    return 0;
}

int CBootLoader::Restart() {
    m_hid.DiscardPendingReports();
    SendCommand(nullptr, 0, 0, 0, CMD_RESTART, 0, false);
    return ReadAcceptedReply(CMD_RESTART) ? 1 : 0;
}
