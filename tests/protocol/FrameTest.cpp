/*
 * Checks the bytes exchanged with the gamepad: the 16-bit checksum on known inputs, the full
 * 64-byte report each boot loader command sends, BuildCommandFrame's cut of an overlong payload,
 * and which replies IsAcceptedReply takes. Reports are caught by running each command on a
 * scripted backend that answers it. Expected frames are written without their report ID and
 * padding, which Padded adds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BootLoaderRig.h"
#include "protocol/CommandFrame.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct CrcCase {
    std::string data;
    uint16_t crc;
};

TEST(Crc16, KnownVectors) {
    const CrcCase cases[] = {{"123456789", 0x4B37}, {"abc", 0x5749}, {"", 0xFFFF}};
    for (const CrcCase& c : cases) {
        EXPECT_EQ(Crc16(reinterpret_cast<const uint8_t*>(c.data.data()),
                        static_cast<int32_t>(c.data.size())),
                  c.crc)
            << c.data;
    }
    const uint8_t any = 0x12;
    // A negative length is treated as empty input and gives 0xFFFF.
    EXPECT_EQ(Crc16(&any, -5), 0xFFFF);
}

// The report that the gamepad receives for one command, from the 0x81 report ID to byte 63.
Bytes ReportFor(const std::function<void(CBootLoader&)>& send, uint16_t answeredCommand) {
    CScriptedBackend backend;
    // The info command needs an info reply, and every other command an echo of its own code. The 1
    // ms rig keeps any unanswered wait short.
    backend.ReplyAfterWrite(1, answeredCommand == CMD_GET_INFO ? MakeInfoReply(100, 0x1A5C, 1)
                                                               : MakeReply(answeredCommand));
    CBootLoaderRig rig(backend, 1);
    send(rig.bootLoader);
    EXPECT_FALSE(backend.state().written.empty());
    // Only the first frame written is returned, since commands that resend may write more.
    return backend.state().written.empty() ? Bytes{} : backend.state().written.front();
}

Bytes Padded(Bytes frame) {
    // Puts the 0x81 report ID in front and pads with zeros to the 64 bytes of a report.
    frame.insert(frame.begin(), 0x81);
    frame.resize(64, 0);
    return frame;
}

TEST(CommandReports, EachCommandByteForByte) {
    const uint8_t abc[] = {0x61, 0x62, 0x63};
    struct Case {
        const char* name;
        std::function<void(CBootLoader&)> send;
        Bytes frame;
    };
    // In the write-data frame, the length 3 and the checksum of "abc" (0x5749, from the known
    // vectors) are stored low byte first. So are the values 0x300 and 0x100 in each frame that
    // carries them.
    const Case cases[] = {
        {"get info",
         [](CBootLoader& b) {
             DeviceInfo info;
             b.Identify(info);
         },
         {0x05, 0x21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"begin",
         [](CBootLoader& b) { b.Begin(0x100, 0x300); },
         {0x05, 0x04, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x03, 0, 0, 0x00, 0x01, 0, 0}},
        {"write data",
         [&](CBootLoader& b) { b.WriteData(abc, 0x100, 3, 0x300); },
         {0x05, 0x03, 0, 0,    0,    0x03, 0, 0x49, 0x57, 0x00,
          0x03, 0,    0, 0x00, 0x01, 0,    0, 0x61, 0x62, 0x63}},
        {"finish",
         [](CBootLoader& b) { b.Finish(0x300, 0x7B); },
         {0x05, 0xC4, 0, 0, 0,    0x08, 0, 0, 0,    0x08, 0, 0, 0,
          0,    0,    0, 0, 0x00, 0x03, 0, 0, 0x7B, 0,    0, 0}},
        {"restart",
         [](CBootLoader& b) { b.Restart(); },
         {0x05, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // CommandOf reads the command out of the expected report, so each case is answered with
        // its own command's reply.
        EXPECT_EQ(ReportFor(c.send, CommandOf(Padded(c.frame))), Padded(c.frame)) << c.name;
    }
}

TEST(CommandReports, FullBlockFillsTheReport) {
    uint8_t block[46];
    for (int i = 0; i < 46; ++i) {
        block[i] = static_cast<uint8_t>(i + 1);
    }
    const Bytes report =
        ReportFor([&](CBootLoader& b) { b.WriteData(block, 0, 46, 46); }, CMD_WRITE_DATA);
    ASSERT_EQ(report.size(), 64u);
    // The + 1 skips the report ID. The 46 block bytes start at byte 18, after the ID and the
    // 17-byte frame header, and end at byte 63.
    EXPECT_EQ(report[1 + CommandFrame::kOffsetLength], 46);
    EXPECT_EQ(0, std::memcmp(report.data() + 18, block, 46));
}

// A length above 47 is cut to 47 before the checksum is taken and the bytes are copied: the
// frame, 17 + 47 bytes, fills the 65-byte buffer no further than its 64th byte.
TEST(CommandFrames, OverlongPayloadIsCutTo47) {
    uint8_t payload[60];
    for (int i = 0; i < 60; ++i) {
        payload[i] = static_cast<uint8_t>(0xA0 + i);
    }
    uint8_t frame[CommandFrame::kBufferSize + 8];
    // The 0xEE fill shows which bytes the builder touched, including the eight spare bytes beyond
    // the buffer.
    std::memset(frame, 0xEE, sizeof frame);
    // 48 is one byte over the limit, and 0x10030 needs more than 16 bits.
    for (uint32_t length : {48u, 60u, 0x10030u}) {
        const size_t size =
            BuildCommandFrame(frame, payload, length, 0, 0, CMD_WRITE_DATA, 0, true);
        EXPECT_EQ(size, 64u) << length;
        EXPECT_EQ(ReadU16(frame + CommandFrame::kOffsetLength), 47) << length;
        EXPECT_EQ(ReadU16(frame + CommandFrame::kOffsetChecksum), Crc16(payload, 47)) << length;
        EXPECT_EQ(0, std::memcmp(frame + CommandFrame::kOffsetPayload, payload, 47)) << length;
        // The buffer's last byte lies past the 64 bytes returned, yet it is cleared.
        EXPECT_EQ(frame[CommandFrame::kBufferSize - 1], 0) << length;  // cleared, not written
        EXPECT_EQ(frame[CommandFrame::kBufferSize], 0xEE) << length;   // beyond the buffer
    }
}

TEST(ReplyAcceptance, Table) {
    struct Case {
        uint8_t lead, marker;
        uint16_t status, echo, command;
        bool accepted;
    };
    // A reply is accepted with a lead byte of 0 or 2, marker 5, status 0, and an echo equal to the
    // command in all 16 bits. The cases 0x0121 against 0x21 and status 0x100 show that high bytes
    // are compared too.
    const Case cases[] = {
        {0, 5, 0, 0x21, 0x21, true},  {2, 5, 0, 0x21, 0x21, true},
        {1, 5, 0, 0x21, 0x21, false}, {2, 4, 0, 0x21, 0x21, false},
        {2, 5, 1, 0x21, 0x21, false}, {2, 5, 0, 0x0121, 0x21, false},
        {2, 5, 0, 0x03, 0x04, false}, {2, 5, 0x100, 0x03, 0x03, false},
    };
    for (const Case& c : cases) {
        const auto reply = MakeReply(c.echo, c.status, c.lead);
        Bytes r = reply;
        // The marker overwrites what MakeReply put in byte 1, on the copy.
        r[1] = c.marker;
        EXPECT_EQ(IsAcceptedReply(r.data(), c.command), c.accepted)
            << int{c.lead} << " " << int{c.marker} << " " << c.status << " " << c.echo;
    }
}

}  // namespace
