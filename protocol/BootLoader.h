#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "device/Hid.h"
#include "protocol/CommandFrame.h"
#include "protocol/DeviceInfo.h"

// How one command waits for its reply: `cycles` cycles of `readsPerCycle` reads, each read one
// attempt that succeeds when a report came and is accepted for the command.
struct CReplyWait {
    uint16_t command;
    int cycles;
    int readsPerCycle;
    std::chrono::milliseconds firstPause;      // after the frame, before the first read
    std::chrono::milliseconds pauseAfterMiss;  // after each unsuccessful attempt
    bool resendAfterFailedRead;                // a read without a report sends the frame again
    bool resendAfterCycle;                     // an unsuccessful cycle sends the frame again
    bool stoppable;                            // the stop flag ends the wait
    bool keepsRefusal;                         // a refusing reply's status is kept
};

// The row of `command` in the boot loader's table of attempts.
const CReplyWait& ReplyWaitFor(uint16_t command);

// The gamepad's boot loader over the device link: each exchange sends one frame and reads
// replies with its own attempts, pauses and resends. It knows no window and no texts; results
// are 1 (a reply was accepted) or 0 (none was), as the boot loader's commands answer.
//
// Threads: any one thread at a time. Every exchange writes through the link's one report
// buffer and reads into this object's one reply buffer, so exchanges must never overlap.
// Before the first frame of each exchange, replies already waiting are dropped: they answer an
// earlier request and would be taken for the answer to this one.
class CBootLoader {
public:
    explicit CBootLoader(CHid& hid);
    CBootLoader(const CBootLoader&) = delete;
    CBootLoader& operator=(const CBootLoader&) = delete;

    // Builds one frame (payloads over 47 bytes are cut to 47) and writes it as one report.
    // True when the device took the report; no caller acts on it, a lost report shows as a
    // missing reply.
    bool SendCommand(const uint8_t* payload, uint32_t length, uint32_t address, uint32_t totalSize,
                     uint16_t command, uint16_t reserved, bool withChecksum);

    // CMD_GET_INFO: up to 10 reads; a read that fails sends the frame again, a reply that is
    // not accepted does not (at most 11 frames, about 2 s at the 200 ms time-out). 1 with
    // `info` decoded from the accepted reply; 0 with `info` untouched.
    int Identify(DeviceInfo& info);

    // CMD_BEGIN with the image's start address and size, then 100 ms, then up to 3000 reads
    // with a 1 ms pause after each failed one (about 33 s at 10 ms): the boot loader erases
    // before it answers. The frame is sent once. Ends early, with 0, once the stop flag is set.
    // A reply to it with an error status is no answer: the wait goes on, and the status is
    // kept in BeginRefusal().
    int Begin(uint32_t startAddress, uint32_t imageSize);
    // The status of the last reply that refused the last Begin (0 when none did).
    uint16_t BeginRefusal() const { return m_beginRefusal; }
    // True when the last Begin's refusals went on to the end of its wait (more than one, the
    // last among the final kBusyTailAttempts attempts): the gamepad answered again and again
    // that it could not begin yet, which is a gamepad that stayed busy, not one that refused
    // the image once.
    bool BeginStayedBusy() const { return m_beginStayedBusy; }
    static constexpr int kBusyTailAttempts = 100;

    // CMD_WRITE_DATA with one block of at most 46 bytes and its CRC-16, then up to 20 reads;
    // the frame is sent once. A longer block is refused with 0 and nothing is sent: the report
    // could not carry it whole under a checksum of all of it.
    int WriteData(const uint8_t* block, uint32_t address, uint32_t length, uint32_t imageSize);

    // CMD_FINISH with the image size and version word; 10 cycles of 20 reads, the frame sent
    // again after every cycle (11 frames, 200 reads at the most).
    int Finish(uint32_t imageSize, uint32_t versionWord);

    // CMD_RESTART, then one read.
    int Restart();

    // Begin's wait ends early once `*stop` is true (the user asked to stop). Null: never.
    void SetStopFlag(const std::atomic<bool>* stop) { m_pStop = stop; }

    // The last reply read (all zero after a read that timed out).
    const std::array<uint8_t, ReplyReport::kSize>& LastReply() const { return m_replyReport; }

private:
    int Exchange(const uint8_t* payload, uint32_t length, uint32_t address, uint32_t totalSize,
                 uint16_t command, bool withChecksum);
    bool StopRequested() const { return m_pStop != nullptr && *m_pStop; }

    CHid& m_hid;
    std::array<uint8_t, ReplyReport::kSize> m_replyReport{};
    const std::atomic<bool>* m_pStop = nullptr;
    uint16_t m_beginRefusal = 0;
    bool m_beginStayedBusy = false;
};
