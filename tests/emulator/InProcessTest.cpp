/*
 * Tests the in-process gamepad as a HID backend: identification in both report styles, a whole
 * flash transfer with a restart, dropped answers, unplug and plug-in with hotplug events, links
 * that outlive the gamepad, restart modes, access claims, and several gamepads behind one set
 * configured from text. Most cases go through CInProcessRig and the updater's CHid, while others
 * use the backend's Open and OpenFor directly. After a restart, the tests poll the snapshot's
 * presence, because the gamepad comes back only after the request has returned.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "InProcessRig.h"
#include "WaitableState.h"
#include "emulator/GamepadSettings.h"
#include "emulator/InProcessGamepad.h"
#include "emulator/InProcessGamepadSet.h"
#include "protocol/BootLoader.h"
#include "protocol/DeviceInfo.h"

#include "HotplugEvents.h"

namespace {

// Polls snapshots for up to ten seconds and returns false if the presence never matches.
bool WaitForPresence(CInProcessGamepad& gamepad, EBusPresence presence) {
    return gamepad.WaitUntil([&](const CEmulatorSnapshot& s) { return s.presence == presence; },
                             std::chrono::seconds(10));
}

struct StyleCase {
    const char* name;
    EReportStyle style;
    uint8_t leadByte;
    uint8_t lastByte;  // what the link puts after a 63-byte report
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const StyleCase& c, std::ostream* os) {
    *os << c.name;
}

class InProcessGamepadStyles : public ::testing::TestWithParam<StyleCase> {};

TEST_P(InProcessGamepadStyles, IdentificationAnswersTheConfiguredGamepad) {
    const StyleCase& c = GetParam();
    CInProcessRig rig([&](CEmulatorOptions& o) {
        o.reportStyle = c.style;
        o.modelProductId = 0x1B61;
        o.version = 205;
        o.beta = 3;
        o.revision = 7;
    });
    // The listed ids stay the same, while the configured model id comes back only inside the
    // identification reply.
    const std::vector<CHidInterfaceInfo> listed = rig.Gamepad().Backend().Enumerate();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].vendorId, 0x6E3B);
    EXPECT_EQ(listed[0].productId, 0x1A5C);
    ASSERT_TRUE(rig.Connect());
    rig.Send(CMD_GET_INFO);
    Reply reply{};
    ASSERT_EQ(rig.Read(reply), 0u);
    // The lead byte and last byte depend on the report style, as set out in kStyles.
    EXPECT_EQ(reply[0], c.leadByte);
    EXPECT_EQ(reply[63], c.lastByte);
    EXPECT_TRUE(IsAcceptedReply(reply.data(), CMD_GET_INFO));
    const DeviceInfo info = DecodeDeviceInfo(reply.data());
    // The beta number sits in the upper half of the version: 205 | 3 << 16 = 196813.
    EXPECT_EQ(info.version, 205u | 3u << 16);
    EXPECT_EQ(info.beta, 3u);
    EXPECT_EQ(info.productId, 0x1B61u);
    EXPECT_EQ(info.revision, 7u);
}

const StyleCase kStyles[] = {
    {"Numbered", EReportStyle::Numbered, 2, 0},
    {"Unnumbered", EReportStyle::Unnumbered, 0, 0xFF},
};

// Uses each case's name as the test name suffix.
INSTANTIATE_TEST_SUITE_P(ReportStyles, InProcessGamepadStyles, ::testing::ValuesIn(kStyles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InProcessGamepad, AWholeTransferLeavesTheImageInFlash) {
    // The gamepad restarts into update mode, so that FindDevice can reach it again after
    // CMD_RESTART.
    CInProcessRig rig([](CEmulatorOptions& o) { o.restartInto = ERestartInto::UpdateMode; });
    ASSERT_TRUE(rig.Connect());
    const Bytes image = TestImage(1000);  // 21 full blocks and one of 34 bytes
    ASSERT_TRUE(rig.WriteImage(image, 0x400));
    // The version word given here is the one identification reports after the restart.
    ASSERT_EQ(rig.Finish(1000, 0x0002'0141), 0);
    EXPECT_EQ(rig.Request(CMD_RESTART), 0);

    const Bytes flash = rig.Gamepad().Flash();
    EXPECT_EQ(Bytes(flash.begin() + 0x400, flash.begin() + 0x400 + 1000), image);
    // The bytes just before and just after the image stay erased, so nothing was written outside
    // it.
    EXPECT_EQ(flash[0x3FF], 0xFF);
    EXPECT_EQ(flash[0x400 + 1000], 0xFF);
    ASSERT_TRUE(WaitForPresence(rig.Gamepad(), EBusPresence::UpdateMode));
    // The restart closed the link, so the test connects again.
    ASSERT_TRUE(rig.Connect());
    rig.Send(CMD_GET_INFO);
    Reply reply{};
    ASSERT_EQ(rig.Read(reply), 0u);
    EXPECT_EQ(DecodeDeviceInfo(reply.data()).version, 0x0002'0141u);
}

TEST(InProcessGamepad, DroppedAnswersLeaveTheRequestTakenAndTheHostWaitingOut) {
    CInProcessRig rig([](CEmulatorOptions& o) { o.faults.dropPercent = 100; });
    ASSERT_TRUE(rig.Connect());
    rig.Hid().SetTimeout(50);
    // Both requests time out for the host. The snapshot still shows the session begun, 46 bytes
    // written and two answers dropped.
    EXPECT_EQ(rig.Begin(0, 100), -1);
    EXPECT_EQ(rig.WriteBlock(TestImage(46), 0, 100), -1);
    const CEmulatorSnapshot s = rig.Gamepad().Snapshot();
    EXPECT_EQ(s.session.state, ESessionState::Begun);
    EXPECT_EQ(s.session.bytesWritten, 46u);
    EXPECT_EQ(s.stats.answersDropped, 2u);
}

TEST(InProcessGamepad, UnplugAndPlugInFireTheMonitorAndCloseTheLink) {
    CInProcessRig rig;
    ASSERT_TRUE(rig.Connect());
    std::unique_ptr<CHotplugMonitor> monitor = rig.Gamepad().Backend().MonitorHotplug(nullptr);
    ASSERT_NE(monitor, nullptr);
    ASSERT_TRUE(monitor->Waitable().IsValid());
    EXPECT_FALSE(IsFired(monitor->Waitable()));

    rig.Gamepad().Unplug();
    // Unplug fires the monitor before it returns.
    EXPECT_TRUE(IsFired(monitor->Waitable()));
    EXPECT_EQ(Drain(*monitor), std::vector<EHotplugEvent>{EHotplugEvent::Removal});
    // Draining takes the events out, and the monitor is no longer fired.
    EXPECT_FALSE(IsFired(monitor->Waitable()));
    EXPECT_TRUE(rig.Gamepad().Backend().Enumerate().empty());
    // A write on the link after the unplug returns 0, not 1.
    EXPECT_EQ(rig.Hid().WriteReport(Bytes(63).data(), 63), 0);
    Reply reply{};
    EXPECT_EQ(rig.Read(reply), CHid::kReadFailed);
    EXPECT_EQ(rig.Hid().FindDevice(), 0);

    ASSERT_TRUE(rig.Gamepad().PlugIn());
    EXPECT_TRUE(IsFired(monitor->Waitable()));
    EXPECT_EQ(Drain(*monitor), std::vector<EHotplugEvent>{EHotplugEvent::Arrival});
    EXPECT_FALSE(IsFired(monitor->Waitable()));
    ASSERT_TRUE(rig.Connect());
    EXPECT_EQ(rig.Request(CMD_GET_INFO), 0);
}

TEST(InProcessGamepad, ALinkOpenedBeforeTheGamepadWasDestroyedFails) {
    // Built without a rig, so that the gamepad can be destroyed while a device it opened is still
    // held.
    auto gamepad = MakeInProcessGamepad(CEmulatorOptions());
    ASSERT_NE(gamepad, nullptr);
    const std::vector<CHidInterfaceInfo> listed = gamepad->Backend().Enumerate();
    ASSERT_EQ(listed.size(), 1u);
    std::unique_ptr<CHidDevice> device = gamepad->Backend().Open(listed[0].path);
    ASSERT_NE(device, nullptr);
    EHidOpenError error = EHidOpenError::None;
    // A path with one extra character matches nothing and reports NotFound.
    EXPECT_EQ(gamepad->Backend().Open(listed[0].path + "x", &error), nullptr);
    EXPECT_EQ(error, EHidOpenError::NotFound);
    gamepad.reset();
    const Bytes report(64, 0);
    uint8_t buffer[64];
    // After the gamepad is gone, both write and read on the old device return -1.
    EXPECT_EQ(device->Write(report.data(), report.size()), -1);
    EXPECT_EQ(device->Read(buffer, sizeof buffer, 1000), -1);
}

struct RestartCase {
    const char* name;
    ERestartInto into;
    EBusPresence presence;
    uint16_t productId;
};

void PrintTo(const RestartCase& c, std::ostream* os) {
    *os << c.name;
}

class InProcessGamepadRestart : public ::testing::TestWithParam<RestartCase> {};

TEST_P(InProcessGamepadRestart, LeavesAndComesBackAsTheOptionsSay) {
    const RestartCase& c = GetParam();
    CInProcessRig rig([&](CEmulatorOptions& o) {
        o.restartInto = c.into;
        // Location and serial are set here so the test can check that they survive the restart.
        o.location = "2-1.3";
        o.serial = "SN 0042";
        o.normalModeProductId = 0x1A07;
    });
    ASSERT_TRUE(rig.Connect());
    std::unique_ptr<CHotplugMonitor> monitor = rig.Gamepad().Backend().MonitorHotplug(nullptr);
    ASSERT_NE(monitor, nullptr);

    EXPECT_EQ(rig.Request(CMD_RESTART), 0);
    Reply reply{};
    // The restart ends the open link, so the next read fails instead of timing out.
    EXPECT_EQ(rig.Read(reply), CHid::kReadFailed);
    ASSERT_TRUE(WaitForPresence(rig.Gamepad(), c.presence));
    EXPECT_TRUE(IsFired(monitor->Waitable()));
    EXPECT_EQ(Drain(*monitor),
              (std::vector<EHotplugEvent>{EHotplugEvent::Removal, EHotplugEvent::Arrival}));
    const std::vector<CHidInterfaceInfo> listed = rig.Gamepad().Backend().Enumerate();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].productId, c.productId);
    EXPECT_EQ(listed[0].location, "2-1.3");
    EXPECT_EQ(listed[0].serial, "SN 0042");
    // FindDevice finds the gamepad only when it came back in update mode.
    EXPECT_EQ(rig.Hid().FindDevice(), c.presence == EBusPresence::UpdateMode ? 1 : 0);
}

const RestartCase kRestarts[] = {
    {"IntoNormalMode", ERestartInto::NormalMode, EBusPresence::NormalMode, 0x1A07},
    {"IntoUpdateMode", ERestartInto::UpdateMode, EBusPresence::UpdateMode, 0x1A5C},
    {"IntoUpdateModeWithTheOldVersion", ERestartInto::UpdateModeOldVersion,
     EBusPresence::UpdateMode, 0x1A5C},
};

INSTANTIATE_TEST_SUITE_P(Modes, InProcessGamepadRestart, ::testing::ValuesIn(kRestarts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {
struct ClaimCase {
    const char* name;
    EHidAccess held;
    EHidAccess asked;
    bool granted;
};

void PrintTo(const ClaimCase& c, std::ostream* os) {
    *os << c.name;
}

class InProcessClaims : public ::testing::TestWithParam<ClaimCase> {};

// The in-process gamepad keeps claims as the system backends do, for the tests built on it.
TEST_P(InProcessClaims, AnExclusiveClaimExcludesEveryOther) {
    const ClaimCase& c = GetParam();
    CInProcessRig rig;
    CHidBackend& backend = rig.Gamepad().Backend();
    const std::string path = rig.Gamepad().DevicePath();
    // The error starts as Other, so a granted open must set it to None.
    EHidOpenError error = EHidOpenError::Other;
    std::unique_ptr<CHidDevice> holder = backend.OpenFor(path, c.held, &error);
    ASSERT_TRUE(holder);
    std::unique_ptr<CHidDevice> asking = backend.OpenFor(path, c.asked, &error);
    EXPECT_EQ(asking != nullptr, c.granted);
    EXPECT_EQ(error, c.granted ? EHidOpenError::None : EHidOpenError::Busy);
    EXPECT_TRUE(backend.Open(path, &error));  // a plain open claims nothing and is never refused
    holder.reset();
    asking.reset();
    EXPECT_TRUE(backend.OpenFor(path, EHidAccess::Exclusive, &error));  // claims end with them
}

// Only a shared claim beside another shared claim is granted.
const ClaimCase kClaims[] = {
    {"SharedBesideShared", EHidAccess::Shared, EHidAccess::Shared, true},
    {"ExclusiveBesideShared", EHidAccess::Shared, EHidAccess::Exclusive, false},
    {"SharedBesideExclusive", EHidAccess::Exclusive, EHidAccess::Shared, false},
    {"ExclusiveBesideExclusive", EHidAccess::Exclusive, EHidAccess::Exclusive, false},
};

INSTANTIATE_TEST_SUITE_P(Claims, InProcessClaims, ::testing::ValuesIn(kClaims),
                         [](const auto& info) { return std::string(info.param.name); });
}  // namespace

namespace {

TEST(InProcessGamepadSet, SeveralGamepadsOfDifferentModelsBehindOneBackend) {
    std::vector<CEmulatorOptions> options(2);
    std::string error;
    // The left gamepad sets model, version and location. The right one gives an empty serial and
    // restarts into normal mode.
    ASSERT_TRUE(
        ApplyGamepadSettings("name=left,model=0x1a41,version=150,location=1-2", options[0], error))
        << error;
    ASSERT_TRUE(
        ApplyGamepadSettings("name=right,version=123,serial=,restart=normal", options[1], error))
        << error;
    EXPECT_EQ(options[1].restartInto, ERestartInto::NormalMode);
    CInProcessGamepadSet gamepads(options);
    ASSERT_TRUE(gamepads.Start(&error)) << error;
    std::unique_ptr<CHotplugMonitor> monitor = gamepads.MonitorHotplug(nullptr);
    ASSERT_NE(monitor, nullptr);

    const std::vector<CHidInterfaceInfo> listed = gamepads.Enumerate();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].location, "1-2");
    // A gamepad without a serial key gets KX- plus its name, while the left one without location
    // keeps the location it was given.
    EXPECT_EQ(listed[0].serial, "KX-left");
    // Without a location key, the name is listed as the location, and an empty serial= stays
    // empty.
    EXPECT_EQ(listed[1].location, "right");
    EXPECT_EQ(listed[1].serial, "");
    // Each path reaches its own gamepad.
    const struct {
        uint16_t model;
        uint32_t version;
    } expected[] = {{0x1A41, 150}, {0x1A5C, 123}};
    for (size_t i = 0; i < listed.size(); ++i) {
        // A fresh link for each path, restricted so that FindDevice picks only that gamepad.
        CHid hid(gamepads);
        hid.RestrictToPath(listed[i].path);
        CBootLoader bootLoader(hid);
        DeviceInfo info{};
        ASSERT_EQ(hid.FindDevice(), 1);
        ASSERT_EQ(hid.OpenDevice(EHidAccess::Exclusive), 1);
        ASSERT_EQ(bootLoader.Identify(info), 1);
        EXPECT_EQ(info.productId, expected[i].model);
        // The version number is in the low 16 bits of the version word.
        EXPECT_EQ(info.version & 0xFFFF, expected[i].version);
        // A claim on one gamepad leaves the other free.
        EXPECT_NE(gamepads.OpenFor(listed[1 - i].path, EHidAccess::Exclusive), nullptr);
    }
    // A path that names no gamepad in the set opens nothing.
    EXPECT_EQ(gamepads.Open("in-process:6e3b-1a5c-nobody"), nullptr);

    gamepads.Gamepad(1).Unplug();
    // Unplugging one gamepad gives a single removal and leaves the other listed under its old
    // path.
    EXPECT_EQ(Drain(*monitor), std::vector<EHotplugEvent>{EHotplugEvent::Removal});
    ASSERT_EQ(gamepads.Enumerate().size(), 1u);
    EXPECT_EQ(gamepads.Enumerate()[0].path, listed[0].path);
}

TEST(InProcessGamepadSet, ASpecWithAnUnknownKeyOrABadValueIsNamed) {
    // The sentence names the key the user wrote, never the emulator's option behind it.
    const struct {
        const char* settings;
        const char* mentions;
    } cases[] = {{"colour=red", "colour=red"}, {"version=1.5", "version"},
                 {"version=1.5", "1.5"},       {"model", "'model'"},
                 {"model=zz", "model needs"},  {"restart=never", "restart"},
                 {"name=a/b", "a/b"}};
    // Each setting must be refused, and its message must contain the expected text and no "--".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        CEmulatorOptions options;
        std::string error;
        EXPECT_FALSE(ApplyGamepadSettings(c.settings, options, error));
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        EXPECT_EQ(error.find("--"), std::string::npos) << error;
    }
}

}  // namespace
