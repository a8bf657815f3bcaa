/*
 * Tests the dialog's start-up and device-change handling through a harness that records window
 * events as strings. Each case sets whether the scripted gamepad is present and answers. It then
 * compares the events, g_dwDeviceVersion and g_bUpdateModeDevice. A successful identification
 * shows as a title with the decoded version.
 */
#include <gtest/gtest.h>

#include "DialogHarness.h"
#include "ScriptedBackend.h"

namespace {

using Events = std::vector<std::string>;
const std::string kCaption = "Kestrix Update v2.10";

TEST(StartUp, WindowStateWithAndWithoutTheGamepad) {
    struct Case {
        const char* name;
        bool present;
        bool answers;
        Events events;
        uint32_t version;
    };
    // When absent, the button is disabled and no identification runs, so the version keeps its
    // initial value. When present but silent, the button is enabled, yet no identified title
    // follows and the version is unchanged.
    const Case cases[] = {
        {"absent",
         false,
         false,
         {"label:0", "progress:0", "title:" + kCaption, "button:0"},
         0x5A5A5A5A},
        {"present",
         true,
         true,
         {"label:0", "progress:0", "title:" + kCaption, "button:1",
          "title:" + kCaption + " (GamePad V1.23  rev 5)"},
         123},
        {"present, silent",
         true,
         false,
         {"label:0", "progress:0", "title:" + kCaption, "button:1"},
         0x5A5A5A5A},
    };
    for (const Case& c : cases) {
        CScriptedBackend backend;
        backend.state().present = c.present;
        if (c.answers) {
            backend.ReplyAfterWrite(1, MakeInfoReply(123, 0x1A5C, 5));
        }
        CDialogHarness harness(backend);
        harness.Init();
        EXPECT_EQ(harness.Events(), c.events) << c.name;
        EXPECT_EQ(g_dwDeviceVersion, c.version) << c.name;
        EXPECT_EQ(g_bUpdateModeDevice, c.present ? 1u : 0u) << c.name;
    }
}

TEST(DeviceEvents, WhileIdle) {
    struct Case {
        const char* name;
        uint32_t event;
        bool presentAfter;
        Events events;
    };
    const std::string identified = "title:" + kCaption + " (GamePad V2.00  rev 1)";
    // A removal or arrival while the presence does not change is taken as another device's event
    // and changes nothing. The last value keeps only bits above the low 16, and no events are
    // expected from it.
    const Case cases[] = {
        {"removal, gone",
         kDeviceRemoveComplete,
         false,
         {"button:0", "debug:" + kCaption, "title:" + kCaption}},
        {"removal of another device", kDeviceRemoveComplete, true, {}},
        {"arrival", kDeviceArrival, true, {"button:1", identified}},
        {"arrival of another device", kDeviceArrival, false, {}},
        {"nodes changed, present", kDevNodesChanged, true, {"button:1"}},
        {"nodes changed, gone", kDevNodesChanged, false, {"button:0", "title:" + kCaption}},
        {"query remove", kDeviceQueryRemove, false, {}},
        {"arrival in the high bits only", 0x18000 & 0xFFFF0000u, true, {}},
    };
    for (const Case& c : cases) {
        CScriptedBackend backend;
        CDialogHarness harness(backend);
        harness.Init();
        const size_t before = harness.Events().size();
        const int opensBefore = backend.state().opens;
        backend.state().present = c.presentAfter;
        // An info reply is scripted for the next frame, so any identification the event starts
        // succeeds with version 200, shown as V2.00.
        backend.ReplyAfterWrite(backend.state().written.size() + 1, MakeInfoReply(200, 0x1A5C, 1));
        int result = 0;
        harness.OnWindowThread([&] { result = harness.dialog().OnDeviceChange(c.event, 0); });
        // OnDeviceChange answers 1 in every case, including events it ignores.
        EXPECT_EQ(result, 1) << c.name;
        const Events all = harness.Events();
        EXPECT_EQ(Events(all.begin() + static_cast<long>(before), all.end()), c.events) << c.name;
        // When nothing happened and the gamepad is gone, the event must not have led to further
        // opens.
        if (c.events.empty() && !c.presentAfter) {
            EXPECT_LE(backend.state().opens, opensBefore) << c.name;
        }
    }
}

TEST(DeviceEvents, RemovalKeepsPathFlagAndIdentity) {
    CScriptedBackend backend;
    backend.ReplyAfterWrite(1, MakeInfoReply(123, 0x1A41, 5));
    CDialogHarness harness(backend);
    harness.Init();
    // After removal, the device path, the update-mode flag, the product ID and the reported
    // version all stay from the earlier identification; only the connection is gone.
    backend.state().present = false;
    harness.DeviceEvent(kDeviceRemoveComplete);
    harness.OnWindowThread([&] {
        EXPECT_EQ(harness.dialog().Hid().DevicePath(), "scripted:0");
        EXPECT_EQ(harness.dialog().Hid().IsConnected(), false);
        EXPECT_EQ(harness.dialog().ProductId(), 0x1A41u);
    });
    EXPECT_EQ(g_bUpdateModeDevice, 1u);
    EXPECT_EQ(g_dwDeviceVersion, 123u);
}

}  // namespace
