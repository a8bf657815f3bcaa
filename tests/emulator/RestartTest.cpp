/*
 * Restarts an emulated gamepad after a complete image write and checks each restart mode. The
 * gamepad must leave the bus and arrive again with that mode's product ID, keeping its location
 * and serial. In update mode, identification must report the expected version. The image is
 * finished as 321, while the gamepad started at 123, so the reported version shows which one
 * survived the restart.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "EmulatorRig.h"
#include "protocol/DeviceInfo.h"

#include "HotplugEvents.h"

namespace {

struct RestartCase {
    const char* name;
    ERestartInto into;
    EBusPresence presence;
    uint16_t busProductId;
    uint16_t versionBack;  // what identification reports in update mode after the restart
};

void PrintTo(const RestartCase& c, std::ostream* os) {
    *os << c.name;
}

class Restart : public ::testing::TestWithParam<RestartCase> {};

TEST_P(Restart, LeavesTheBusAndComesBackInTheChosenMode) {
    const RestartCase& c = GetParam();
    CEmulatorRig rig([&](CEmulatorOptions& o) {
        o.restartInto = c.into;
        o.version = 123;
        o.location = "2-1.3";
        o.serial = "SN 0042";
    });
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.WriteImage(TestImage(300), 0));
    ASSERT_EQ(rig.Finish(300, 321), 0);
    // The monitor is opened before the restart so both the removal and the arrival that follow are
    // recorded.
    std::unique_ptr<CHotplugMonitor> monitor = rig.Backend().MonitorHotplug(nullptr);
    ASSERT_NE(monitor, nullptr);

    EXPECT_EQ(rig.Request(CMD_RESTART), 0);
    Reply reply{};
    EXPECT_EQ(rig.Read(reply), CHid::kReadFailed);  // the gamepad closed the connection

    // The gamepad comes back only after a pause, so the test polls the emulator's snapshot for up
    // to ten seconds instead of checking once.
    ASSERT_TRUE(rig.Emulator().WaitUntil(
        [&](const CEmulatorSnapshot& s) { return s.presence == c.presence; },
        std::chrono::seconds(10)));
    // Exactly one removal, then exactly one arrival, in that order.
    EXPECT_EQ(Drain(*monitor),
              (std::vector<EHotplugEvent>{EHotplugEvent::Removal, EHotplugEvent::Arrival}));
    const std::vector<CHidInterfaceInfo> interfaces = rig.Backend().Enumerate();
    ASSERT_EQ(interfaces.size(), 1u);
    EXPECT_EQ(interfaces[0].productId, c.busProductId);
    // Where it is plugged in and its serial do not change with its mode.
    EXPECT_EQ(interfaces[0].location, "2-1.3");
    EXPECT_EQ(interfaces[0].serial, "SN 0042");
    // The emulator's session is back to Idle whichever mode it restarted into.
    EXPECT_EQ(rig.Emulator().Snapshot().session.state, ESessionState::Idle);

    // FindDevice finds the gamepad only in update mode (0x1A5C), not in normal mode (0x1A00), so
    // identification is checked only for update-mode rows.
    const int found = rig.Hid().FindDevice();
    EXPECT_EQ(found, c.presence == EBusPresence::UpdateMode ? 1 : 0);
    if (found == 1) {
        ASSERT_EQ(rig.Hid().OpenDevice(), 1);
        rig.Send(CMD_GET_INFO);
        ASSERT_EQ(rig.Read(reply), 0u);
        // With the old version kept, identification reports 123 even though 321 was just finished.
        EXPECT_EQ(DecodeDeviceInfo(reply.data()).version, c.versionBack);
    }
}

const RestartCase kRestarts[] = {
    {"IntoNormalMode", ERestartInto::NormalMode, EBusPresence::NormalMode, 0x1A00, 0},
    {"IntoUpdateMode", ERestartInto::UpdateMode, EBusPresence::UpdateMode, 0x1A5C, 321},
    {"IntoUpdateModeWithTheOldVersion", ERestartInto::UpdateModeOldVersion,
     EBusPresence::UpdateMode, 0x1A5C, 123},
};

INSTANTIATE_TEST_SUITE_P(Modes, Restart, ::testing::ValuesIn(kRestarts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
