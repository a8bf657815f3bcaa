/*
 * Drives CUpdateDlg's identification against a CScriptedBackend and checks what it leaves behind:
 * the return value, the stored product id, the global g_dwDeviceVersion, the frames written and
 * the window events the harness recorded. Identify runs find, open and IdentifyDevice on the
 * window thread and only afterwards samples the backend and events, so the counts include
 * everything that call sent. The last two tests go through OpenAndIdentify: a failed open writes
 * nothing, and WriteData for a refused product sends no frame and disables the button.
 */
#include <gtest/gtest.h>

#include "DialogHarness.h"
#include "ScriptedBackend.h"
#include "protocol/CommandFrame.h"
#include "protocol/DeviceInfo.h"

namespace {

const std::string kCaption = "Kestrix Update v2.10";

// Identification through the dialog against a scripted gamepad: what it stores and shows.
struct Identified {
    // -1 marks a result that was never set, since the calls here return 0 or 1.
    int result = -1;
    size_t frames = 0;
    std::vector<std::string> events;
    uint32_t productId = 0;
};

Identified Identify(CScriptedBackend& backend) {
    CDialogHarness harness(backend);
    Identified out;
    harness.OnWindowThread([&] {
        CUpdateDlg& d = harness.dialog();
        d.Hid().FindDevice();
        d.Hid().OpenDevice();
        out.result = d.IdentifyDevice();
        out.productId = d.ProductId();
    });
    out.frames = backend.state().written.size();
    out.events = harness.Events();
    return out;
}

TEST(Identify, AnsweredStoresAndShowsTheVersion) {
    CScriptedBackend backend;
    backend.ReplyAfterWrite(1, MakeInfoReply(0x2007B, 0x1A41, 5));
    const Identified id = Identify(backend);
    EXPECT_EQ(id.result, 1);
    EXPECT_EQ(id.productId, 0x1A41u);
    EXPECT_EQ(g_dwDeviceVersion, 0x2007Bu);
    EXPECT_EQ(id.events,
              std::vector<std::string>{"title:" + kCaption + " (GamePad V1.23 beta2  rev 5)"});
}

TEST(Identify, UnansweredChangesNothing) {
    CScriptedBackend backend;
    // A marker value set first, so the test can show that an unanswered identification leaves the
    // global as it was.
    g_dwDeviceVersion = 0x5A5A5A5A;
    const Identified id = Identify(backend);
    EXPECT_EQ(id.result, 0);
    // With no reply scripted, the dialog writes 11 request frames before giving up.
    EXPECT_EQ(id.frames, 11u);
    EXPECT_EQ(g_dwDeviceVersion, 0x5A5A5A5Au);
    EXPECT_EQ(id.productId, 0u);
    EXPECT_TRUE(id.events.empty());
}

TEST(OpenAndIdentify, FailedOpenSendsNothing) {
    CScriptedBackend backend;
    CDialogHarness harness(backend);
    harness.OnWindowThread([&] {
        harness.dialog().Hid().FindDevice();
        // Presence drops after FindDevice, so the open inside OpenAndIdentify fails.
        backend.state().present = false;
        harness.dialog().OpenAndIdentify();
    });
    EXPECT_TRUE(backend.state().written.empty());
    EXPECT_TRUE(harness.Events().empty());
}

TEST(WriteData, RefusedForAProductOutsideTheListWithTheButtonDisabled) {
    CScriptedBackend backend;
    backend.ReplyAfterWrite(1, MakeInfoReply(100, 0x1A5D, 1));
    CDialogHarness harness(backend);
    const uint8_t block[3] = {1, 2, 3};
    int result = -1;
    harness.OnWindowThread([&] {
        CUpdateDlg& d = harness.dialog();
        d.Hid().FindDevice();
        d.OpenAndIdentify();
        result = d.WriteData(block, 0, 3, 3);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(backend.state().written.size(), 1u);  // the identification only
    EXPECT_EQ(harness.Events().back(), "button:0");
}

}  // namespace
