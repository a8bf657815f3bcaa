/*
 * Tests the emulator's fault options through the updater's real device link: dropped answers, lost
 * requests, late replies, extra reports ahead of the real reply, silence and leaving the bus. Each
 * test builds its own CEmulatorRig with fault settings, connects, and sends framed requests. It
 * waits for the gamepad to settle before reading, so the counts in the emulator's snapshot can be
 * checked against what the host saw. A seed fixes which requests the random faults hit, so two
 * runs can be compared report for report.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "EmulatorRig.h"
#include "protocol/CommandFrame.h"

#include "common/TempFolder.h"

namespace {

// Sends `count` identification requests one at a time and notes for each whether an answer
// came ('1') or not ('0').
std::string AnswerPattern(uint32_t seed, int count, const std::string& logName = "") {
    // Half the answers are dropped, and the seed picks which ones, so the same seed should give
    // the same pattern.
    CEmulatorRig rig([&](CEmulatorOptions& o) {
        o.faults.dropPercent = 50;
        o.faults.seed = seed;
        if (!logName.empty()) {
            o.logPath = logName;
            // Times are left out so that two transcripts made with the same seed can compare
            // equal.
            o.logTimes = false;
        }
    });
    EXPECT_TRUE(rig.Connect());
    // After WaitSettled every reply has already been sent, so the read needs no wait, and an empty
    // read counts as a drop.
    rig.Hid().SetTimeout(0);
    std::string pattern;
    for (int i = 1; i <= count; ++i) {
        rig.Send(CMD_GET_INFO);
        // Each pass sends one request, so i is the running total that the gamepad must have
        // received or lost.
        EXPECT_TRUE(rig.WaitSettled(static_cast<uint64_t>(i)));
        Reply reply{};
        pattern += rig.Read(reply) == 0 && IsAcceptedReply(reply.data(), CMD_GET_INFO) ? '1' : '0';
    }
    // Every '0' must match one drop that the emulator counted, so no answer went missing for
    // another reason.
    EXPECT_EQ(static_cast<uint64_t>(std::count(pattern.begin(), pattern.end(), '0')),
              rig.Emulator().Snapshot().stats.answersDropped);
    return pattern;
}

TEST(Faults, DroppedAnswersFollowTheSeed) {
    const std::string first = AnswerPattern(7, 40);
    EXPECT_EQ(AnswerPattern(7, 40), first);
    // Both outcomes must appear, or comparing patterns across seeds would prove little.
    EXPECT_NE(first.find('0'), std::string::npos);
    EXPECT_NE(first.find('1'), std::string::npos);
    EXPECT_NE(AnswerPattern(8, 40), first);
}

TEST(Faults, TranscriptsWithoutTimesRepeat) {
    const CTempFolder logs("kestrix-log");
    ASSERT_TRUE(logs.IsValid());
    const std::string a = logs.File("a.jsonl");
    const std::string b = logs.File("b.jsonl");
    AnswerPattern(3, 10, a);
    AnswerPattern(3, 10, b);
    const auto read = [](const std::string& path) {
        std::ostringstream text;
        text << std::ifstream(path).rdbuf();
        return text.str();
    };
    const std::string transcript = read(a);
    EXPECT_EQ(read(b), transcript);
    EXPECT_EQ(transcript.find("t_ms"), std::string::npos);
    // The transcript must hold at least one incoming and one outgoing report in hex form.
    EXPECT_NE(transcript.find(R"({"dir":"in","hex":"8105210000)"), std::string::npos);
    EXPECT_NE(transcript.find(R"("dir":"out","hex":"020500002100)"), std::string::npos);
}

struct ExtraReportCase {
    const char* name;
    // This is a plain function pointer, so only captureless lambdas fit here.
    void (*configure)(CFaultOptions&);
    // What comes before the real reply, as (status, echo); the real one is (0, CMD_BEGIN).
    std::vector<std::pair<uint16_t, uint16_t>> replies;
};

TEST(Faults, ExtraReportsComeWithTheRealReply) {
    const ExtraReportCase cases[] = {
        {"duplicate",
         [](CFaultOptions& f) { f.duplicateReplies = true; },
         {{0, CMD_BEGIN}, {0, CMD_BEGIN}}},
        {"wrong echo first",
         [](CFaultOptions& f) { f.wrongEchoFirst = true; },
         {{0, CMD_BEGIN ^ 0x80}, {0, CMD_BEGIN}}},
        {"error status first",
         [](CFaultOptions& f) { f.errorStatusFirst = true; },
         {{0xEE, CMD_BEGIN}, {0, CMD_BEGIN}}},
    };
    for (const ExtraReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig for each case keeps the reports of one fault from reaching the next.
        CEmulatorRig rig([&](CEmulatorOptions& o) { c.configure(o.faults); });
        ASSERT_TRUE(rig.Connect());
        rig.Send(CMD_BEGIN, {}, 0, 64);
        ASSERT_TRUE(rig.WaitSettled(1));
        // The short time-out is set only after settling, so the loop takes every report already
        // queued and stops at the first empty read.
        rig.Hid().SetTimeout(0);
        std::vector<std::pair<uint16_t, uint16_t>> seen;
        Reply reply{};
        while (rig.Read(reply) == 0) {
            seen.emplace_back(ReadU16(reply.data() + ReplyReport::kOffsetStatus),
                              ReadU16(reply.data() + ReplyReport::kOffsetCommandEcho));
        }
        EXPECT_EQ(seen, c.replies);
        // The session still begins, so the extra reports come beside the real reply and do not
        // replace it.
        EXPECT_EQ(rig.Emulator().Snapshot().session.state, ESessionState::Begun);
    }
}

TEST(Faults, LeavingTheBusClosesTheLinkAndRemovesTheSocket) {
    const std::pair<const char*, void (*)(CFaultOptions&)> cases[] = {
        {"at begin", [](CFaultOptions& f) { f.leaveAt = ELeavePoint::Begin; }},
        {"after two blocks", [](CFaultOptions& f) { f.leaveAfterBlocks = 2; }},
    };
    for (const auto& [name, configure] : cases) {
        SCOPED_TRACE(name);
        CEmulatorRig rig([&](CEmulatorOptions& o) { configure(o.faults); });
        ASSERT_TRUE(rig.Connect());
        // In either case the 200-byte transfer fails. Afterwards the gamepad is away, the backend
        // lists nothing, and FindDevice finds no device.
        EXPECT_FALSE(rig.WriteImage(TestImage(200), 0));
        EXPECT_EQ(rig.Emulator().Snapshot().presence, EBusPresence::Away);
        EXPECT_TRUE(rig.Backend().Enumerate().empty());
        EXPECT_EQ(rig.Hid().FindDevice(), 0);
    }
}

TEST(Faults, SilenceAfterSomeBlocksAnswersNothingMore) {
    CEmulatorRig rig([](CEmulatorOptions& o) { o.faults.silentAfterBlocks = 2; });
    ASSERT_TRUE(rig.Connect());
    ASSERT_EQ(rig.Begin(0, 200), 0);
    const Bytes block = TestImage(46);
    EXPECT_EQ(rig.WriteBlock(block, 0, 200), 0);
    EXPECT_EQ(rig.WriteBlock(block, 46, 200), 0);
    // A short time-out makes the unanswered third block fail after 20 ms instead of the 5000 ms
    // that Connect set.
    rig.Hid().SetTimeout(20);
    EXPECT_EQ(rig.WriteBlock(block, 92, 200), -1);
    EXPECT_EQ(rig.Request(CMD_GET_INFO), -1);
    // The third block was not written, and nothing after the second block got an answer.
    EXPECT_EQ(rig.Emulator().Snapshot().stats.blocksWritten, 2u);
}

}  // namespace

namespace {

// Sends until an answer comes, as a host resends what went unanswered. The answer's status, or
// -1 when ten sends got none.
int SendUntilAnswered(CEmulatorRig& rig, uint64_t& sent, uint16_t command,
                      const Bytes& payload = {}, uint32_t address = 0, uint32_t totalSize = 0) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Only data blocks carry a checksum, as WriteBlock sends them.
        rig.Send(command, payload, address, totalSize, command == CMD_WRITE_DATA);
        // Every send, answered or not, raises the settle target, so `sent` is shared across calls
        // and tests.
        EXPECT_TRUE(rig.WaitSettled(++sent));
        Reply reply{};
        if (rig.Read(reply) == 0) {
            return ReadU16(reply.data() + ReplyReport::kOffsetStatus);
        }
    }
    return -1;
}

// A host that takes a late acknowledgement of one block for the next goes on as if that block
// had been written. Only the gamepad's count of the bytes written shows the gap, at the finish.
TEST(Faults, LostRequestsAreNeverSeenAndTheFinishRefusesTheGap) {
    CEmulatorRig rig([](CEmulatorOptions& o) {
        o.faults.losePercent = 30;
        o.faults.seed = 2;
    });
    ASSERT_TRUE(rig.Connect());
    rig.Hid().SetTimeout(0);
    uint64_t sent = 0;
    ASSERT_EQ(SendUntilAnswered(rig, sent, CMD_BEGIN, {}, 0, 460), 0);
    const Bytes image = TestImage(460);
    const auto block = [&](uint32_t offset) {
        return Bytes(image.begin() + offset, image.begin() + offset + 46);
    };
    std::vector<uint32_t> lost;
    // Ten blocks of 46 bytes cover the 460-byte image exactly.
    for (uint32_t offset = 0; offset < image.size(); offset += 46) {
        rig.Send(CMD_WRITE_DATA, block(offset), offset, 460, true);
        ASSERT_TRUE(rig.WaitSettled(++sent));
        Reply reply{};
        // An unanswered block is remembered so that it can be resent after the first finish is
        // refused.
        if (rig.Read(reply) != 0) {
            lost.push_back(offset);
        }
    }
    ASSERT_FALSE(lost.empty());
    const CEmulatorSnapshot s = rig.Emulator().Snapshot();
    // For example, with two lost blocks, 460 - 92 = 368 bytes are counted as written.
    EXPECT_EQ(s.session.bytesWritten, 460 - 46 * lost.size());
    // The first lost block's start still holds erased flash.
    EXPECT_EQ(rig.Emulator().Flash()[lost.front()], 0xFF);
    EXPECT_EQ(s.stats.reportsReceived + s.stats.requestsLost, sent);

    Bytes finish(8);
    WriteU32(finish.data(), 460);
    // While blocks are missing, the finish with the full size is refused as incomplete.
    EXPECT_EQ(SendUntilAnswered(rig, sent, CMD_FINISH, finish, 0, 8), BOOT_INCOMPLETE);
    for (const uint32_t offset : lost) {
        EXPECT_EQ(SendUntilAnswered(rig, sent, CMD_WRITE_DATA, block(offset), offset, 460), 0);
    }
    // Once the lost blocks have been resent, the same finish is accepted and the flash matches the
    // image.
    EXPECT_EQ(SendUntilAnswered(rig, sent, CMD_FINISH, finish, 0, 8), 0);
    const Bytes flash = rig.Emulator().Flash();
    EXPECT_EQ(Bytes(flash.begin(), flash.begin() + 460), image);
}

TEST(Faults, ALateReplyComesAfterTheHostsWholeWait) {
    CEmulatorRig rig([](CEmulatorOptions& o) {
        o.faults.latePercent = 100;
        o.faults.lateMs = 400;
    });
    ASSERT_TRUE(rig.Connect());
    rig.Hid().SetTimeout(200);  // about what the host waits for one block
    rig.Send(CMD_GET_INFO);
    Reply reply{};
    // The 400 ms lateness is longer than the 200 ms wait, so the first read times out while the
    // reply is still on its way.
    EXPECT_EQ(rig.Read(reply), CHid::kReadTimeout);
    rig.Hid().SetTimeout(5000);
    // The late reply still arrives and is read under the longer time-out.
    ASSERT_EQ(rig.Read(reply), 0u);
    EXPECT_TRUE(IsAcceptedReply(reply.data(), CMD_GET_INFO));
    EXPECT_EQ(rig.Emulator().Snapshot().stats.repliesLate, 1u);
}

}  // namespace
