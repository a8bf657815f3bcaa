/*
 * Tests the four transfer commands against a scripted backend. RunCommand opens the device, sets a
 * 10 ms time-out and a product ID that WriteData accepts, and runs one command on the window
 * thread. It collects the result, frames written, reads and events. One table gives each command's
 * attempt counts when no reply comes, and the later tests reuse its commands.
 */
#include <gtest/gtest.h>

#include "DialogHarness.h"
#include "ScriptedBackend.h"
#include "protocol/CommandFrame.h"

namespace {

struct Exchange {
    int result = -1;
    size_t frames = 0;
    int reads = 0;
    std::vector<std::string> events;
};

using Command = std::function<int(CUpdateDlg&)>;

Exchange RunCommand(CScriptedBackend& backend, const Command& command) {
    CDialogHarness harness(backend);
    Exchange out;
    harness.OnWindowThread([&] {
        CUpdateDlg& d = harness.dialog();
        d.m_hid.FindDevice();
        d.m_hid.OpenDevice();
        // A short read time-out keeps the case where begin makes all 3000 reads without a reply
        // from taking long.
        d.m_hid.SetTimeout(10);
        // Without a supported product WriteData refuses before sending, as the last test shows
        // with 0x1A5D.
        d.m_dwProductId = 0x1A5C;
        out.result = command(d);
    });
    out.frames = backend.state().written.size();
    out.reads = backend.state().reads;
    out.events = harness.Events();
    return out;
}

const uint8_t kBlock[3] = {1, 2, 3};

struct CommandCase {
    const char* name;
    uint16_t code;
    Command command;
    int readsWithoutReply;
    size_t framesWithoutReply;
};

// Finish without a reply: ten cycles of 20 reads make 200 reads, and the first frame plus one
// resend after each cycle makes 11 frames.
const CommandCase kCommands[] = {
    {"begin", CMD_BEGIN, [](CUpdateDlg& d) { return d.BeginUpdate(0x100, 0x300); }, 3000, 1},
    {"write", CMD_WRITE_DATA, [](CUpdateDlg& d) { return d.WriteData(kBlock, 0x100, 3, 0x300); },
     20, 1},
    {"finish", CMD_FINISH, [](CUpdateDlg& d) { return d.FinishUpdate(0x300, 0x7B); }, 200, 11},
    {"restart", CMD_RESTART, [](CUpdateDlg& d) { return d.RestartDevice(); }, 1, 1},
};

TEST(TransferCommands, WithoutAnyReplyEachGivesUpAfterItsAttempts) {
    for (const CommandCase& c : kCommands) {
        CScriptedBackend backend;
        const Exchange e = RunCommand(backend, c.command);
        EXPECT_EQ(e.result, 0) << c.name;
        EXPECT_EQ(e.reads, c.readsWithoutReply) << c.name;
        EXPECT_EQ(e.frames, c.framesWithoutReply) << c.name;
    }
}

TEST(TransferCommands, ForeignEchoFirstThenTheRealReply) {
    for (const CommandCase& c : kCommands) {
        CScriptedBackend backend;
        // The first reply echoes CMD_GET_INFO, which no transfer command accepts; the second
        // echoes the command itself.
        backend.ReplyAfterWrite(1, MakeReply(CMD_GET_INFO));
        backend.ReplyAfterWrite(1, MakeReply(c.code));
        const Exchange e = RunCommand(backend, c.command);
        // The restart makes one attempt only, so the foreign report ends it.
        const bool oneAttempt = c.code == CMD_RESTART;
        EXPECT_EQ(e.result, oneAttempt ? 0 : 1) << c.name;
        EXPECT_EQ(e.reads, oneAttempt ? 1 : 2) << c.name;
        EXPECT_EQ(e.frames, 1u) << c.name;
    }
}

TEST(TransferCommands, ReplyAtALateAttempt) {
    struct Case {
        const char* name;
        uint16_t code;
        Command command;
        size_t replyAfterWrite;
        int timeOutsFirst;
        int reads;
        size_t frames;
    };
    // For begin, 1999 time-outs make the reply the 2000th read, inside its 3000. For finish, the
    // reply is scripted after the third frame, which goes out after the second cycle: 2 × 20 reads
    // time out, then read 41 takes it.
    const Case cases[] = {
        {"begin, attempt 2000", CMD_BEGIN, kCommands[0].command, 1, 1999, 2000, 1},
        {"write, attempt 20", CMD_WRITE_DATA, kCommands[1].command, 1, 19, 20, 1},
        {"finish, third cycle", CMD_FINISH, kCommands[2].command, 3, 0, 41, 3},
    };
    for (const Case& c : cases) {
        CScriptedBackend backend;
        backend.ReplyAfterWrite(c.replyAfterWrite, kTimeout, c.timeOutsFirst);
        backend.ReplyAfterWrite(c.replyAfterWrite, MakeReply(c.code));
        const Exchange e = RunCommand(backend, c.command);
        EXPECT_EQ(e.result, 1) << c.name;
        EXPECT_EQ(e.reads, c.reads) << c.name;
        EXPECT_EQ(e.frames, c.frames) << c.name;
    }
}

TEST(TransferCommands, StaleAcknowledgementIsNotTakenForTheNextBlock) {
    CScriptedBackend backend;
    // A late acknowledgement of an earlier block is already waiting; the gamepad never answers
    // the block that is sent now.
    backend.QueueWaiting(MakeReply(CMD_WRITE_DATA));
    // The queued report is dropped by the drain before the frame is sent, so all 20 reads find
    // nothing.
    const Exchange e = RunCommand(backend, kCommands[1].command);
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.reads, 20);
    EXPECT_EQ(backend.state().drains, 2);  // one report dropped, then nothing more waiting
}

TEST(TransferCommands, WriteDataRefusesUnsupportedProductsAndOverlongBlocks) {
    // 47 is the first length over kMaxPayload (46), so this block is refused before anything is
    // sent.
    const uint8_t block[47] = {};
    struct Case {
        const char* name;
        Command command;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"unsupported product",
         [](CUpdateDlg& d) {
             // A product ID that WriteData does not support disables the update button, which is
             // the one expected event.
             d.m_dwProductId = 0x1A5D;
             return d.WriteData(kBlock, 0, 3, 3);
         },
         {"button:0"}},
        {"47 bytes", [&](CUpdateDlg& d) { return d.WriteData(block, 0, 47, 47); }, {}},
    };
    for (const Case& c : cases) {
        CScriptedBackend backend;
        const Exchange e = RunCommand(backend, c.command);
        EXPECT_EQ(e.result, 0) << c.name;
        EXPECT_EQ(e.frames, 0u) << c.name;
        EXPECT_EQ(e.events, c.events) << c.name;
    }
}

}  // namespace
