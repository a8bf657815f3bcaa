#include "protocol/BootLoader.h"

#include <thread>

namespace {
using std::chrono::milliseconds;

// Every exchange's attempts, pauses and resends, one row per command: a new command is a row
// here and an operation that names it. The counts are the boot loader's and stay exact (a
// second frame, or one read more, is a different conversation with the gamepad).
constexpr CReplyWait kReplyWaits[] = {
    // A read that fails sends the frame again (11 frames after 10 failed reads); a reply that
    // is not accepted does not.
    {CMD_GET_INFO, 1, 10, milliseconds(0), milliseconds(0), true, false, false, false},
    // The boot loader erases before it answers: a first pause, then 3000 reads with a pause
    // after each failed one. One frame; a stop ends the wait; a refusal is kept.
    {CMD_BEGIN, 1, 3000, milliseconds(100), milliseconds(1), false, false, true, true},
    {CMD_WRITE_DATA, 1, 20, milliseconds(0), milliseconds(0), false, false, false, false},
    // 10 cycles of 20 reads, the frame sent again after every cycle, the last one included.
    {CMD_FINISH, 10, 20, milliseconds(0), milliseconds(0), false, true, false, false},
    {CMD_RESTART, 1, 1, milliseconds(0), milliseconds(0), false, false, false, false},
};
}  // namespace

const CReplyWait& ReplyWaitFor(uint16_t command) {
    for (const CReplyWait& wait : kReplyWaits) {
        if (wait.command == command) {
            return wait;
        }
    }
    return kReplyWaits[0];  // unreachable for the commands above; every exchange names one
}

CBootLoader::CBootLoader(CHid& hid) : m_hid(hid) {}

bool CBootLoader::SendCommand(const uint8_t* payload, uint32_t length, uint32_t address,
                              uint32_t totalSize, uint16_t command, uint16_t reserved,
                              bool withChecksum) {
    uint8_t frame[CommandFrame::kBufferSize];
    const size_t size = BuildCommandFrame(frame, payload, length, address, totalSize, command,
                                          reserved, withChecksum);
    return m_hid.WriteReport(frame, static_cast<uint8_t>(size)) != 0;
}

// One exchange as the command's row says: stale replies dropped, the frame built once and
// written as often as the row resends it, replies read into this object's buffer.
int CBootLoader::Exchange(const uint8_t* payload, uint32_t length, uint32_t address,
                          uint32_t totalSize, uint16_t command, bool withChecksum) {
    const CReplyWait& wait = ReplyWaitFor(command);
    uint8_t frame[CommandFrame::kBufferSize];
    const auto size = static_cast<uint8_t>(
        BuildCommandFrame(frame, payload, length, address, totalSize, command, 0, withChecksum));
    int refusals = 0;
    int lastRefusal = 0;  // the attempt, counted from 1
    if (wait.keepsRefusal) {
        m_beginRefusal = 0;
        m_beginStayedBusy = false;
    }
    m_hid.DiscardPendingReports();
    m_hid.WriteReport(frame, size);
    if (wait.firstPause.count() > 0) {
        std::this_thread::sleep_for(wait.firstPause);
    }
    for (int cycle = 0; cycle < wait.cycles; ++cycle) {
        for (int attempt = 0; attempt < wait.readsPerCycle; ++attempt) {
            const bool read = m_hid.ReadReport(m_replyReport.data(), ReplyReport::kSize) == 0;
            if (read && IsAcceptedReply(m_replyReport.data(), command)) {
                return 1;
            }
            if (!read && wait.resendAfterFailedRead) {
                m_hid.WriteReport(frame, size);
            }
            const uint16_t refusal = RefusalStatus(m_replyReport.data(), command);
            if (wait.keepsRefusal && refusal != 0) {
                m_beginRefusal = refusal;
                ++refusals;
                lastRefusal = cycle * wait.readsPerCycle + attempt + 1;
            }
            if (wait.stoppable && StopRequested()) {
                return 0;
            }
            if (wait.pauseAfterMiss.count() > 0) {
                std::this_thread::sleep_for(wait.pauseAfterMiss);
            }
        }
        if (wait.resendAfterCycle) {
            m_hid.WriteReport(frame, size);
        }
    }
    m_beginStayedBusy =
        refusals > 1 && lastRefusal > wait.cycles * wait.readsPerCycle - kBusyTailAttempts;
    return 0;
}

int CBootLoader::Identify(DeviceInfo& info) {
    if (Exchange(nullptr, 0, 0, 0, CMD_GET_INFO, false) == 0) {
        return 0;
    }
    info = DecodeDeviceInfo(m_replyReport.data());
    return 1;
}

int CBootLoader::Begin(uint32_t startAddress, uint32_t imageSize) {
    return Exchange(nullptr, 0, startAddress, imageSize, CMD_BEGIN, false);
}

int CBootLoader::WriteData(const uint8_t* block, uint32_t address, uint32_t length,
                           uint32_t imageSize) {
    if (length > PIECE_SIZE) {
        return 0;
    }
    return Exchange(block, length, address, imageSize, CMD_WRITE_DATA, true);
}

int CBootLoader::Finish(uint32_t imageSize, uint32_t versionWord) {
    uint8_t payload[8];
    WriteU32(payload, imageSize);
    WriteU32(payload + 4, versionWord);
    return Exchange(payload, sizeof payload, 0, sizeof payload, CMD_FINISH, false);
}

int CBootLoader::Restart() {
    return Exchange(nullptr, 0, 0, 0, CMD_RESTART, false);
}
