/*
 * Runs an update's transfer commands for the dialog, each answering 1 or 0. Each one drops waiting
 * reports and sends its frame through SendCommand. It then reads until an accepted reply echoing
 * the command arrives or its attempts run out. They differ only in how they wait: Begin pauses
 * before reading and can be stopped, Finish resends after each cycle, and Restart reads once.
 */
#include <chrono>
#include <thread>

#include "app/UpdateDlg.h"
#include "package/FirmwarePackage.h"
#include "protocol/CommandFrame.h"

namespace {
void Pause(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}
}  // namespace

int CUpdateDlg::BeginUpdate(uint32_t startAddress, uint32_t imageSize) {
    // The boot loader erases the announced range before it answers, which may take long.
    constexpr int kAttempts = 3000;
    DiscardStaleReplies();
    SendCommand(nullptr, 0, startAddress, imageSize, CMD_BEGIN, 0, false);
    Pause(std::chrono::milliseconds(100));
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (ReadAcceptedReply(CMD_BEGIN)) {
            return 1;
        }
        // Checked only after a read that was not accepted, so a stop set meanwhile ends the wait
        // after at most one more read; an accepted reply still wins.
        if (m_bStopRequested) {
            return 0;
        }
        Pause(std::chrono::milliseconds(1));
    }
    return 0;
}

int CUpdateDlg::WriteData(const uint8_t* block, uint32_t address, uint32_t length,
                          uint32_t imageSize) {
    constexpr int kAttempts = 20;
    // The product check comes first: an unsupported product disables the update button, and
    // nothing is sent.
    if (!IsSupportedProduct(m_dwProductId)) {
        m_view.EnableUpdateButton(false);
        return 0;
    }
    // Longer blocks would not fit the report whole; the boot loader would get a cut block
    // under a checksum of the whole one.
    if (length > CommandFrame::kMaxPayload) {
        return 0;
    }
    DiscardStaleReplies();
    SendCommand(block, length, address, imageSize, CMD_WRITE_DATA, 0, true);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (ReadAcceptedReply(CMD_WRITE_DATA)) {
            return 1;
        }
    }
    return 0;
}

int CUpdateDlg::FinishUpdate(uint32_t imageSize, uint32_t versionWord) {
    constexpr int kCycles = 10;
    constexpr int kAttemptsPerCycle = 20;
    uint8_t payload[8];
    WriteU32(payload, imageSize);
    WriteU32(payload + 4, versionWord);
    DiscardStaleReplies();
    // The frame carries address 0 and a total size of 8, the payload's own size. The payload is
    // the image size then the version word, with no checksum.
    SendCommand(payload, sizeof payload, 0, sizeof payload, CMD_FINISH, 0, false);
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        for (int attempt = 0; attempt < kAttemptsPerCycle; ++attempt) {
            if (ReadAcceptedReply(CMD_FINISH)) {
                return 1;
            }
        }
        // Sent after every cycle, the last one too, so a silent gamepad gets 11 frames over 200
        // reads.
        SendCommand(payload, sizeof payload, 0, sizeof payload, CMD_FINISH, 0, false);
    }
    return 0;
}

int CUpdateDlg::RestartDevice() {
    DiscardStaleReplies();
    SendCommand(nullptr, 0, 0, 0, CMD_RESTART, 0, false);
    return ReadAcceptedReply(CMD_RESTART) ? 1 : 0;
}
