/*
 * Exercises the emulated gamepad's boot loader through CEmulatorRig, which connects a CHid and
 * sends command frames. A parameterized test runs get-info, write and finish in four report styles
 * and timings, then checks the flash, the snapshot and the output file. Each request in a table of
 * malformed or out-of-order requests must be refused with its status while only the error count
 * moves. Raw reports that can't be parsed get no reply at all.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "EmulatorRig.h"
#include "protocol/CommandFrame.h"
#include "protocol/DeviceInfo.h"

namespace {

// How the emulator talks: report numbering, added latency, the frame clock switch and a slow erase
// in milliseconds.
struct StyleCase {
    const char* name;
    EReportStyle style;
    uint32_t latencyMs;
    bool frameClock;
    uint32_t eraseMs;
};

void PrintTo(const StyleCase& c, std::ostream* os) {
    *os << c.name;
}

class GoodSequence : public ::testing::TestWithParam<StyleCase> {};

TEST_P(GoodSequence, LeavesTheImageInFlashAndTakesTheNewVersion) {
    const StyleCase& c = GetParam();
    std::string flashFile;
    CEmulatorRig rig([&](CEmulatorOptions& o) {
        flashFile = o.busDirectory + "/flash.bin";
        o.reportStyle = c.style;
        o.latencyMs = c.latencyMs;
        o.frameClock = c.frameClock;
        o.faults.eraseMs = c.eraseMs;
        o.modelProductId = 0x1B61;
        o.version = 123;
        o.beta = 4;
        o.revision = 7;
        o.flashOutPath = flashFile;
    });
    ASSERT_TRUE(rig.Connect());

    rig.Send(CMD_GET_INFO);
    Reply reply{};
    ASSERT_EQ(rig.Read(reply), 0u);
    EXPECT_TRUE(IsAcceptedReply(reply.data(), CMD_GET_INFO));
    // Numbered replies carry 2 in byte 0; unnumbered ones carry 0 there and 0xFF in byte 63.
    if (c.style == EReportStyle::Numbered) {
        EXPECT_EQ(reply[0], 2);
    } else {
        EXPECT_EQ(reply[0], 0);
        EXPECT_EQ(reply[63], 0xFF);
    }
    const DeviceInfo info = DecodeDeviceInfo(reply.data());
    // The mask keeps the low 16 bits, where o.version appears.
    EXPECT_EQ(info.version & 0xFFFF, 123u);
    EXPECT_EQ(info.beta, 4);
    EXPECT_EQ(info.productId, 0x1B61);
    EXPECT_EQ(info.revision, 7);

    constexpr uint32_t kAddress = 0x1000;
    // WriteImage takes 22 blocks. Blocks of at most 46 bytes need that many, because 21 of them
    // reach only 966 of the 1000 bytes.
    const Bytes image = TestImage(1000);  // not a multiple of the block size
    ASSERT_TRUE(rig.WriteImage(image, kAddress));
    // The word holds 205 in the low half and 1 in the high half, which the snapshot shows as
    // version 205 and beta 1.
    EXPECT_EQ(rig.Finish(1000, 205 | (1u << 16)), 0);

    const Bytes flash = rig.Emulator().Flash();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin() + kAddress));
    // The bytes just before and after the image stay 0xFF, so nothing outside its range was
    // written.
    EXPECT_EQ(flash[kAddress - 1], 0xFF);
    EXPECT_EQ(flash[kAddress + image.size()], 0xFF);
    const CEmulatorSnapshot s = rig.Emulator().Snapshot();
    EXPECT_EQ(s.version, 205);
    EXPECT_EQ(s.beta, 1);
    EXPECT_EQ(s.session.state, ESessionState::Finished);
    EXPECT_EQ(s.stats.blocksWritten, 22u);
    EXPECT_EQ(s.stats.errors, 0u);

    // The output file holds just the image, not the whole flash.
    std::ifstream file(flashFile, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(file), {}), image);

    rig.Send(CMD_GET_INFO);
    ASSERT_EQ(rig.Read(reply), 0u);
    EXPECT_EQ(DecodeDeviceInfo(reply.data()).version, 205u | (1u << 16));
}

const StyleCase kStyles[] = {
    {"Numbered", EReportStyle::Numbered, 0, false, 0},
    {"Unnumbered", EReportStyle::Unnumbered, 0, false, 0},
    {"FrameClock", EReportStyle::Numbered, 0, true, 0},
    {"LatencyAndSlowErase", EReportStyle::Unnumbered, 3, false, 150},
};

INSTANTIATE_TEST_SUITE_P(Styles, GoodSequence, ::testing::ValuesIn(kStyles),
                         [](const auto& info) { return std::string(info.param.name); });

using RigStep = std::function<int(CEmulatorRig&)>;

// On a gamepad where CMD_BEGIN announced 100 bytes at 0x100 (when `begun`), after `setup`,
// `request` is refused with `status`.
struct RefusalCase {
    const char* name;
    bool begun;
    RigStep setup;
    RigStep request;
    uint16_t status;
    // Expected blocksPastImage after the request; each rig starts fresh, so this is an absolute
    // count.
    uint64_t pastImage;
};

const Bytes kBlock = TestImage(46);

// Builds the write frame by hand so the reserved field and the checksum can be spoiled. It returns
// the reply's status, or -1 when no reply is read.
int WriteRawFrame(CEmulatorRig& rig, uint16_t reserved, uint8_t checksumFlip) {
    uint8_t frame[CommandFrame::kBufferSize];
    BuildCommandFrame(frame, kBlock.data(), 46, 0x100, 100, CMD_WRITE_DATA, reserved, true);
    frame[CommandFrame::kOffsetChecksum] ^= checksumFlip;
    rig.Hid().WriteReport(frame, 63);
    Reply reply{};
    return rig.Read(reply) == 0 ? ReadU16(reply.data() + ReplyReport::kOffsetStatus) : -1;
}

// Blocks at offsets 0 and 54 of the 100-byte image cover bytes 0 to 45 and 54 to 99, leaving 46 to
// 53 unwritten. The statuses are OR-ed, so 0 means both were accepted.
int WriteTwoOfThreeBlocks(CEmulatorRig& r) {
    return r.WriteBlock(kBlock, 0x100, 100) | r.WriteBlock(kBlock, 0x100 + 100 - 46, 100);
}

// The "past the image" block starts at offset 55, so its 46 bytes end one byte past the 100
// announced. The "past the flash" begin asks 0x101 bytes at 0x40000-0x100, ending one byte past
// 0x40000.
const RefusalCase kRefusals[] = {
    {"bad checksum", true, nullptr, [](CEmulatorRig& r) { return WriteRawFrame(r, 0, 0x01); },
     BOOT_BAD_CHECKSUM, 0},
    {"reserved not 0", true, nullptr, [](CEmulatorRig& r) { return WriteRawFrame(r, 1, 0); },
     BOOT_BAD_RESERVED, 0},
    {"empty block", true, nullptr,
     [](CEmulatorRig& r) { return r.Request(CMD_WRITE_DATA, {}, 0x100, 100, true); },
     BOOT_BAD_LENGTH, 0},
    {"block past the image", true, nullptr,
     [](CEmulatorRig& r) { return r.WriteBlock(kBlock, 0x100 + 100 - 45, 100); }, BOOT_BAD_RANGE,
     1},
    {"block before the image", true, nullptr,
     [](CEmulatorRig& r) { return r.WriteBlock(kBlock, 0xFF, 100); }, BOOT_BAD_RANGE, 0},
    {"other total size", true, nullptr,
     [](CEmulatorRig& r) { return r.WriteBlock(kBlock, 0x100, 99); }, BOOT_SIZE_MISMATCH, 0},
    {"block without begin", false, nullptr,
     [](CEmulatorRig& r) { return r.WriteBlock(kBlock, 0x100, 100); }, BOOT_NO_SESSION, 0},
    {"finish without begin", false, nullptr, [](CEmulatorRig& r) { return r.Finish(100, 200); },
     BOOT_NO_SESSION, 0},
    {"finish with an incomplete image", true, WriteTwoOfThreeBlocks,
     [](CEmulatorRig& r) { return r.Finish(100, 200); }, BOOT_INCOMPLETE, 0},
    {"finish with another size", true,
     [](CEmulatorRig& r) { return r.WriteImage(TestImage(100), 0x100) ? 0 : 1; },
     [](CEmulatorRig& r) { return r.Finish(99, 200); }, BOOT_SIZE_MISMATCH, 0},
    {"begin past the flash", false, nullptr,
     [](CEmulatorRig& r) { return r.Begin(0x40000 - 0x100, 0x101); }, BOOT_BAD_RANGE, 0},
    {"begin of nothing", false, nullptr, [](CEmulatorRig& r) { return r.Begin(0, 0); },
     BOOT_BAD_RANGE, 0},
};

// A refusal must raise the error count by exactly one and leave blocks, session, version and flash
// as they were.
TEST(BootLoader, RefusesBadRequestsAndWritesNothing) {
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(c.name);
        CEmulatorRig rig;
        ASSERT_TRUE(rig.Connect());
        if (c.begun) {
            ASSERT_EQ(rig.Begin(0x100, 100), 0);
        }
        if (c.setup) {
            ASSERT_EQ(c.setup(rig), 0);
        }
        const CEmulatorSnapshot before = rig.Emulator().Snapshot();
        const Bytes flashBefore = rig.Emulator().Flash();

        EXPECT_EQ(c.request(rig), c.status);

        const CEmulatorSnapshot after = rig.Emulator().Snapshot();
        EXPECT_EQ(after.stats.errors, before.stats.errors + 1);
        EXPECT_EQ(after.stats.blocksWritten, before.stats.blocksWritten);
        EXPECT_EQ(after.stats.blocksPastImage, c.pastImage);
        EXPECT_EQ(after.session.state, before.session.state);
        EXPECT_EQ(after.session.bytesWritten, before.session.bytesWritten);
        EXPECT_EQ(after.version, before.version);
        EXPECT_TRUE(rig.Emulator().Flash() == flashBefore);
    }
}

TEST(BootLoader, DoesNotAnswerFramesItCannotParse) {
    CEmulatorRig rig;
    ASSERT_TRUE(rig.Connect());
    std::unique_ptr<CHidDevice> raw = rig.Backend().Open(rig.Hid().DevicePath());
    ASSERT_NE(raw, nullptr);

    // The buffer is one byte longer for the leading byte set by hand, then cut to 64. Each copy
    // below spoils one thing: that byte, the marker, a length of 47, or the report's size.
    Bytes good(1 + CommandFrame::kBufferSize, 0);  // the frame builder fills a whole buffer
    good[0] = 0x81;
    BuildCommandFrame(good.data() + 1, nullptr, 0, 0, 0, CMD_GET_INFO, 0, false);
    good.resize(64);
    Bytes wrongId = good;
    wrongId[0] = 0x80;
    Bytes wrongMarker = good;
    wrongMarker[1 + CommandFrame::kOffsetMarker] = 6;
    Bytes tooLong = good;
    WriteU16(tooLong.data() + 1 + CommandFrame::kOffsetLength, 47);
    const Bytes shortReport(good.begin(), good.end() - 1);

    for (const Bytes& report : {wrongId, wrongMarker, tooLong, shortReport}) {
        ASSERT_EQ(raw->Write(report.data(), report.size()), static_cast<int>(report.size()));
    }
    // Waits for the four reports to be handled, so no reply can still be on its way when the read
    // checks.
    ASSERT_TRUE(rig.WaitSettled(4));
    // A zero timeout makes the read return kReadTimeout at once when nothing is waiting.
    rig.Hid().SetTimeout(0);
    Reply reply{};
    EXPECT_EQ(rig.Read(reply), CHid::kReadTimeout);
    const CEmulatorSnapshot s = rig.Emulator().Snapshot();
    EXPECT_EQ(s.stats.reportsUnparsed, 4u);
    EXPECT_EQ(s.stats.repliesSent, 0u);

    // After the junk, the gamepad still answers a good request.
    rig.Hid().SetTimeout(CHid::kOpenTimeoutMs);
    EXPECT_EQ(rig.Request(CMD_GET_INFO), 0);
}

}  // namespace
