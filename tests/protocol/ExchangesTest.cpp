/*
 * Checks how the boot loader's commands wait for a scripted gamepad's replies. It counts the
 * frames each command sends and the reads it makes when no reply, a foreign reply or a late reply
 * comes. It also checks how a stale report is dropped, and how Begin and Identify tell their
 * outcomes apart. RunCommand builds a fresh rig on the given backend, runs one command, and then
 * takes the backend's counts of frames written and reads made. A result of 1 marks an accepted
 * reply and 0 anything else.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

#include "BootLoaderRig.h"
#include "protocol/CommandFrame.h"

namespace {

// -1 remains only if the command is never run.
struct Exchange {
    int result = -1;
    size_t frames = 0;
    int reads = 0;
};

using Command = std::function<int(CBootLoader&)>;

Exchange RunCommand(CScriptedBackend& backend, const Command& command) {
    CBootLoaderRig rig(backend);
    Exchange out;
    out.result = command(rig.bootLoader);
    out.frames = backend.state().written.size();
    out.reads = backend.state().reads;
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

// Expected counts with no reply at all: begin reads 3000 times after its single frame, a data
// block reads 20 times, finish sends 11 frames over 200 reads, and restart reads once.
const CommandCase kCommands[] = {
    {"begin", CMD_BEGIN, [](CBootLoader& b) { return b.Begin(0x100, 0x300); }, 3000, 1},
    {"write", CMD_WRITE_DATA, [](CBootLoader& b) { return b.WriteData(kBlock, 0x100, 3, 0x300); },
     20, 1},
    {"finish", CMD_FINISH, [](CBootLoader& b) { return b.Finish(0x300, 0x7B); }, 200, 11},
    {"restart", CMD_RESTART, [](CBootLoader& b) { return b.Restart(); }, 1, 1},
};

TEST(TransferCommands, WithoutAnyReplyEachGivesUpAfterItsAttempts) {
    for (const CommandCase& c : kCommands) {
        CScriptedBackend backend;
        // Each command gets its own backend, so no count carries over from one command to the
        // next.
        const Exchange e = RunCommand(backend, c.command);
        EXPECT_EQ(e.result, 0) << c.name;
        EXPECT_EQ(e.reads, c.readsWithoutReply) << c.name;
        EXPECT_EQ(e.frames, c.framesWithoutReply) << c.name;
    }
}

TEST(TransferCommands, ForeignEchoFirstThenTheRealReply) {
    for (const CommandCase& c : kCommands) {
        CScriptedBackend backend;
        // Both reports follow the first frame: first an echo of the info command, then the
        // command's own reply.
        backend.ReplyAfterWrite(1, MakeReply(CMD_GET_INFO));
        backend.ReplyAfterWrite(1, MakeReply(c.code));
        const Exchange e = RunCommand(backend, c.command);
        // The restart makes one attempt only, so the foreign report ends it.
        const bool oneAttempt = c.code == CMD_RESTART;
        // Every other command reads on past the foreign echo and accepts its own reply on the
        // second read.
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
    // Time-outs are scripted before the reply. For begin, 1999 time-outs put the reply on read
    // 2000; for a data block, 19 put it on read 20, its last. Finish is answered only after its
    // third frame, on read 41.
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
    const Exchange e = RunCommand(backend, kCommands[1].command);
    EXPECT_EQ(e.result, 0);
    // The waiting reply is drained before the frame goes out, so the new block gets no answer and
    // the write uses all 20 reads.
    EXPECT_EQ(e.reads, 20);
    EXPECT_EQ(backend.state().drains, 2);  // one report dropped, then nothing more waiting
}

TEST(TransferCommands, WriteDataRefusesABlockTheReportCannotCarry) {
    // 47 bytes is one more than the 46 a report carries after its report ID and 17-byte frame
    // header, so nothing is sent and 0 is returned.
    const uint8_t block[47] = {};
    CScriptedBackend backend;
    const Exchange e =
        RunCommand(backend, [&](CBootLoader& b) { return b.WriteData(block, 0, 47, 47); });
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.frames, 0u);
}

TEST(TransferCommands, BeginStopsWaitingWhenAskedTo) {
    CScriptedBackend backend;
    // The flag is already set before Begin is called, so Begin stops after its first read.
    std::atomic<bool> stop{true};
    CBootLoaderRig rig(backend);
    rig.bootLoader.SetStopFlag(&stop);
    EXPECT_EQ(rig.bootLoader.Begin(0, 46), 0);
    EXPECT_EQ(backend.state().written.size(), 1u);
    EXPECT_EQ(backend.state().reads, 1);
}

// A status kept coming to the end of the begin's wait is a gamepad that stayed busy; a status
// given once (twice, duplicated) and then silence is a refusal of the image.
TEST(TransferCommands, BeginTellsAGamepadThatStayedBusyFromARefusal) {
    const CScriptedBackend::Report busy = MakeReply(CMD_BEGIN, 9);
    // The number of reads Begin makes in one cycle.
    const int attempts = ReplyWaitFor(CMD_BEGIN).readsPerCycle;
    struct Case {
        const char* name;
        std::vector<std::pair<CScriptedBackend::Report, int>> replies;  // after the frame
        int result;
        uint16_t refusal;
        bool stayedBusy;
    };
    // "Busy to the end" has the status arrive on every read. Stopping it kBusyTailAttempts reads
    // early no longer counts as a gamepad that stayed busy. After a later acceptance the result is
    // 1, yet BeginRefusal still returns the busy status 9 seen before it.
    const Case cases[] = {
        {"busy to the end", {{busy, attempts}}, 0, 9, true},
        {"busy, then silent for the last attempts",
         {{busy, attempts - CBootLoader::kBusyTailAttempts}},
         0,
         9,
         false},
        {"refused once, duplicated", {{MakeReply(CMD_BEGIN, 5), 2}}, 0, 5, false},
        {"busy for a while, then accepted", {{busy, 50}, {MakeReply(CMD_BEGIN), 1}}, 1, 9, false},
    };
    for (const Case& c : cases) {
        CScriptedBackend backend;
        for (const auto& [reply, count] : c.replies) {
            backend.ReplyAfterWrite(1, reply, count);
        }
        CBootLoaderRig rig(backend);
        EXPECT_EQ(rig.bootLoader.Begin(0x100, 0x300), c.result) << c.name;
        EXPECT_EQ(rig.bootLoader.BeginRefusal(), c.refusal) << c.name;
        EXPECT_EQ(rig.bootLoader.BeginStayedBusy(), c.stayedBusy) << c.name;
    }
}

// Identification: resends only after reads that fail, drops what was waiting before.
struct Identified {
    int result = -1;
    size_t frames = 0;
    int reads = 0;
    DeviceInfo info;
};

// A 200 ms time-out, set through CBootLoaderRig's second argument.
Identified Identify(CScriptedBackend& backend) {
    CBootLoaderRig rig(backend, 200);
    Identified out;
    out.info.productId = 0xEEEE;  // stays when nothing is accepted
    out.result = rig.bootLoader.Identify(out.info);
    out.frames = backend.state().written.size();
    out.reads = backend.state().reads;
    return out;
}

TEST(Identify, AttemptsAndResends) {
    struct Case {
        const char* name;
        std::function<void(CScriptedBackend&)> script;
        int result;
        size_t frames;
        int reads;
        uint16_t productId;
    };
    // Ten time-outs give ten reads and eleven frames, so each failed read is followed by a resend.
    // Ten wrong replies are reads that succeed, so the single frame is never resent. A reply
    // scripted after the fourth frame follows three time-outs and is accepted on the fourth read.
    const Case cases[] = {
        {"answered at once",
         [](CScriptedBackend& b) { b.ReplyAfterWrite(1, MakeInfoReply(0x2007B, 0x1A41, 5)); }, 1, 1,
         1, 0x1A41},
        {"ten time-outs: eleven frames", [](CScriptedBackend&) {}, 0, 11, 10, 0xEEEE},
        {"ten wrong replies: one frame",
         [](CScriptedBackend& b) { b.ReplyAfterWrite(1, MakeReply(CMD_GET_INFO, 1), 10); }, 0, 1,
         10, 0xEEEE},
        {"right reply after a wrong one",
         [](CScriptedBackend& b) {
             b.ReplyAfterWrite(1, MakeReply(CMD_WRITE_DATA));
             b.ReplyAfterWrite(1, MakeInfoReply(300, 0x1A5C, 2));
         },
         1, 1, 2, 0x1A5C},
        {"late reply to a resend",
         [](CScriptedBackend& b) {
             b.ReplyAfterWrite(1, kTimeout, 3);
             b.ReplyAfterWrite(4, MakeInfoReply(150, 0x1A5C, 1));
         },
         1, 4, 4, 0x1A5C},
        {"reply waiting before the request is dropped",
         [](CScriptedBackend& b) {
             // The report already waiting, for product 0x1B61, is dropped before the request goes
             // out, so the 0x1A5C of the later reply is the one kept.
             b.QueueWaiting(MakeInfoReply(999, 0x1B61, 9));
             b.ReplyAfterWrite(1, MakeInfoReply(123, 0x1A5C, 5));
         },
         1, 1, 1, 0x1A5C},
    };
    for (const Case& c : cases) {
        CScriptedBackend backend;
        c.script(backend);
        const Identified id = Identify(backend);
        EXPECT_EQ(id.result, c.result) << c.name;
        EXPECT_EQ(id.frames, c.frames) << c.name;
        EXPECT_EQ(id.reads, c.reads) << c.name;
        EXPECT_EQ(id.info.productId, c.productId) << c.name;
    }
}

}  // namespace
