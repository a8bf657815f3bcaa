/*
 * Tests identification. One table checks decoding and the title against fixed version bytes. The
 * other tests run IdentifyDevice on the window thread against a scripted backend. They compare its
 * result with frames written, reads made, the stored product ID, g_dwDeviceVersion and the dialog
 * events.
 */
#include <gtest/gtest.h>

#include "DialogHarness.h"
#include "ScriptedBackend.h"
#include "protocol/CommandFrame.h"
#include "protocol/DeviceInfo.h"

namespace {

const std::string kCaption = "Kestrix Update v2.10";

TEST(DeviceInfoTitle, DecodesAndFormats) {
    struct Case {
        uint8_t v0, v1, v2;
        uint16_t revision;
        uint32_t version;
        std::string title;
    };
    const Case cases[] = {
        {0x7B, 0x00, 0x00, 5, 0x7B, kCaption + " (GamePad V1.23  rev 5)"},
        {0x7B, 0x00, 0x02, 5, 0x2007B, kCaption + " (GamePad V1.23 beta2  rev 5)"},
        {0x00, 0x00, 0x00, 5, 0, kCaption + " (GamePad V0.00  rev 5)"},
        {0xFF, 0xFF, 0xFF, 5, 0xFFFFFF, kCaption + " (GamePad V655.35 beta255  rev 5)"},
        {0x7B, 0x00, 0x00, 0xFFFF, 0x7B, kCaption + " (GamePad V1.23  rev 65535)"},
    };
    for (const Case& c : cases) {
        // The version passed here is replaced by writing bytes 18 to 20 directly, so each case
        // controls all three version bytes. For example, FF FF FF gives 0xFFFFFF, shown as V655.35
        // beta255.
        auto reply = MakeInfoReply(0, 0x1A5C, c.revision);
        reply[18] = c.v0;
        reply[19] = c.v1;
        reply[20] = c.v2;
        const DeviceInfo info = DecodeDeviceInfo(reply.data());
        EXPECT_EQ(info.version, c.version);
        EXPECT_EQ(info.productId, 0x1A5C);
        EXPECT_EQ(FormatDeviceTitle(kCaption, info), c.title);
    }
}

// Identification through the dialog against a scripted gamepad.
struct Identified {
    int result = -1;
    size_t frames = 0;
    int reads = 0;
    std::vector<std::string> events;
    uint32_t productId = 0;
};

Identified Identify(CScriptedBackend& backend) {
    CDialogHarness harness(backend);
    Identified out;
    // The device is found and opened first, because IdentifyDevice itself neither finds nor opens
    // it.
    harness.OnWindowThread([&] {
        CUpdateDlg& d = harness.dialog();
        d.m_hid.FindDevice();
        d.m_hid.OpenDevice();
        out.result = d.IdentifyDevice();
        out.productId = d.m_dwProductId;
    });
    out.frames = backend.state().written.size();
    out.reads = backend.state().reads;
    out.events = harness.Events();
    return out;
}

TEST(Identify, AnsweredAtOnceStoresAndShowsTheVersion) {
    CScriptedBackend backend;
    backend.ReplyAfterWrite(1, MakeInfoReply(0x2007B, 0x1A41, 5));
    const Identified id = Identify(backend);
    EXPECT_EQ(id.result, 1);
    EXPECT_EQ(id.frames, 1u);
    EXPECT_EQ(id.productId, 0x1A41u);
    EXPECT_EQ(g_dwDeviceVersion, 0x2007Bu);
    EXPECT_EQ(id.events,
              std::vector<std::string>{"title:" + kCaption + " (GamePad V1.23 beta2  rev 5)"});
}

TEST(Identify, TenTimeOutsSendElevenFramesAndChangeNothing) {
    CScriptedBackend backend;
    // The global keeps its value across tests, so it is reset here to show that a failed
    // identification leaves it unchanged.
    g_dwDeviceVersion = 0x5A5A5A5A;
    const Identified id = Identify(backend);
    EXPECT_EQ(id.result, 0);
    // One first frame plus one resend per read that timed out: 1 + 10.
    EXPECT_EQ(id.frames, 11u);
    EXPECT_EQ(id.reads, 10);
    EXPECT_EQ(g_dwDeviceVersion, 0x5A5A5A5Au);
    EXPECT_EQ(id.productId, 0u);
    EXPECT_TRUE(id.events.empty());
}

TEST(Identify, TenWrongRepliesSendOneFrame) {
    CScriptedBackend backend;
    // Ten replies echoing CMD_GET_INFO that are not accepted. None of them triggers a resend, so
    // after all ten reads the frame count stays 1.
    backend.ReplyAfterWrite(1, MakeReply(CMD_GET_INFO, 1), 10);
    const Identified id = Identify(backend);
    EXPECT_EQ(id.result, 0);
    EXPECT_EQ(id.frames, 1u);
    EXPECT_EQ(id.reads, 10);
}

TEST(Identify, RightReplyAfterAWrongOneIsTaken) {
    CScriptedBackend backend;
    // A reply echoing another command is skipped without a resend, and the next read takes the
    // info reply.
    backend.ReplyAfterWrite(1, MakeReply(CMD_WRITE_DATA));
    backend.ReplyAfterWrite(1, MakeInfoReply(300, 0x1A5C, 2));
    const Identified id = Identify(backend);
    EXPECT_EQ(id.result, 1);
    EXPECT_EQ(id.frames, 1u);
    EXPECT_EQ(id.reads, 2);
    EXPECT_EQ(g_dwDeviceVersion, 300u);
}

TEST(Identify, LateReplyToAResendIsAccepted) {
    CScriptedBackend backend;
    // Three time-outs after the first frame each send the frame again, so the reply scripted after
    // the fourth frame is the one read: 1 + 3 = 4 frames.
    backend.ReplyAfterWrite(1, kTimeout, 3);
    backend.ReplyAfterWrite(4, MakeInfoReply(150, 0x1A5C, 1));
    const Identified id = Identify(backend);
    EXPECT_EQ(id.result, 1);
    EXPECT_EQ(id.frames, 4u);
}

TEST(Identify, ReplyWaitingBeforeTheRequestIsDropped) {
    CScriptedBackend backend;
    // Had this waiting reply been read, its product ID 0x1B61 and version 999 would be stored
    // instead.
    backend.QueueWaiting(MakeInfoReply(999, 0x1B61, 9));
    backend.ReplyAfterWrite(1, MakeInfoReply(123, 0x1A5C, 5));
    const Identified id = Identify(backend);
    EXPECT_EQ(id.result, 1);
    EXPECT_EQ(id.productId, 0x1A5Cu);
    EXPECT_EQ(g_dwDeviceVersion, 123u);
}

TEST(OpenAndIdentify, FailedOpenSendsNothing) {
    CScriptedBackend backend;
    CDialogHarness harness(backend);
    harness.OnWindowThread([&] {
        harness.dialog().m_hid.FindDevice();
        // The gamepad is made absent after it was found. No frame and no event are expected, since
        // OpenAndIdentify identifies only after an open that answers 1.
        backend.state().present = false;
        harness.dialog().OpenAndIdentify();
    });
    EXPECT_TRUE(backend.state().written.empty());
    EXPECT_TRUE(harness.Events().empty());
}

}  // namespace
