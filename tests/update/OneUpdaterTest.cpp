#include <chrono>
#include <memory>

#include "UpdateFixture.h"
#include "protocol/BootLoader.h"

// One updater per gamepad: a second window, or another program, beside an update on the
// emulated gamepad of a virtual bus.
namespace {

// Another program on the same gamepad: a bus backend and a device link of its own, with a tap
// that shows what it sent.
struct COtherProgram {
    explicit COtherProgram(const std::string& busDir) : bus(busDir), tap(bus), hid(tap) {}
    CVirtualBusBackend bus;
    CTapBackend tap;
    CHid hid;
};

class OneUpdater : public UpdateFixture {
protected:
    void SetUp() override {
        // Slow enough that the other one comes well inside the transfer.
        m_options.latencyMs = 4;
        m_options.restartInto = ERestartInto::UpdateMode;
        m_record = m_package.Add(0x1A5C, 46 * 200, 257, 0, 0x2000, 7);
        ASSERT_TRUE(m_package.Write(m_packagePath));
        StartGamepad();
    }

    // Clicks without waiting for the end, once the transfer has begun.
    void StartRun(CDialogHarness& harness) {
        harness.OnWindowThread([&] { harness.view().QueueChooserAnswer(m_packagePath); });
        harness.Click();
        ASSERT_TRUE(m_gamepad->WaitUntil(
            [](const CEmulatorSnapshot& s) { return s.stats.blocksWritten > 0; },
            std::chrono::seconds(30)));
    }

    bool RunActive(CDialogHarness& harness) {
        bool active = false;
        harness.OnWindowThread([&] { active = harness.dialog().IsRunActive(); });
        return active;
    }

    size_t m_record = 0;
};

TEST_F(OneUpdater, ASecondWindowIsRefusedAndDoesNotDisturbTheUpdate) {
    StartDialog();
    StartRun(*m_harness);

    // The second window opens during the transfer: its identification asks nothing and says
    // why there is no version; its click is refused with the box and sends nothing.
    CVirtualBusBackend secondBus(m_busDir);
    CTapBackend secondTap(secondBus);
    CDialogHarness second(secondTap);
    second.Init();
    EXPECT_EQ(second.Title(), LoadText(kTextGamepadBusyTitle));
    second.OnWindowThread([&] { second.view().QueueChooserAnswer(m_packagePath); });
    second.Click();
    EXPECT_FALSE(RunActive(second));
    EXPECT_EQ(second.dialog().LastRunOutcome(), ERunOutcome::GamepadBusy);
    EXPECT_TRUE(Contains(second.Events(), BoxEvent(kTextGamepadBusy)));
    EXPECT_TRUE(RunActive(*m_harness));  // refused at once, not after the first one ended
    EXPECT_TRUE(secondTap.Written().empty());

    ASSERT_TRUE(m_harness->WaitForRunEnd(std::chrono::seconds(90)));
    EXPECT_EQ(m_harness->dialog().LastRunOutcome(), ERunOutcome::Succeeded);
    EXPECT_EQ(CountCommand(CMD_BEGIN), 1u);
    EXPECT_FALSE(m_tap->SawOverlap());
    ExpectFlashHolds(m_record);
    EXPECT_TRUE(secondTap.Written().empty());
}

TEST_F(OneUpdater, AnotherProgramCannotClaimTheGamepadDuringTheWindowsUpdate) {
    StartDialog();
    StartRun(*m_harness);
    COtherProgram other(m_busDir);
    ASSERT_EQ(other.hid.FindDevice(), 1);  // there, but held
    for (EHidAccess access : {EHidAccess::Exclusive, EHidAccess::Shared}) {
        EXPECT_EQ(other.hid.OpenDevice(access), 0);
        EXPECT_EQ(other.hid.LastOpenError(), EHidOpenError::Busy);
    }
    EXPECT_TRUE(RunActive(*m_harness));
    ASSERT_TRUE(m_harness->WaitForRunEnd(std::chrono::seconds(90)));
    EXPECT_EQ(m_harness->dialog().LastRunOutcome(), ERunOutcome::Succeeded);
    ExpectFlashHolds(m_record);
    EXPECT_TRUE(other.tap.Written().empty());
    // Once the run has ended, the gamepad is free again (when it is back from its restart).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (other.hid.OpenDevice(EHidAccess::Exclusive) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        EXPECT_NE(other.hid.LastOpenError(), EHidOpenError::Busy);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(other.hid.LastOpenError(), EHidOpenError::None);
}

TEST_F(OneUpdater, TheWindowIsRefusedWhileAnotherProgramUpdates) {
    COtherProgram other(m_busDir);
    ASSERT_EQ(other.hid.FindDevice(), 1);
    ASSERT_EQ(other.hid.OpenDevice(EHidAccess::Exclusive), 1);

    StartDialog();
    EXPECT_EQ(m_harness->Title(), LoadText(kTextGamepadBusyTitle));
    EXPECT_TRUE(m_harness->ButtonEnabled());  // the gamepad is there
    m_harness->OnWindowThread([&] { m_harness->view().QueueChooserAnswer(m_packagePath); });
    m_harness->Click();
    EXPECT_FALSE(RunActive(*m_harness));
    EXPECT_EQ(m_harness->dialog().LastRunOutcome(), ERunOutcome::GamepadBusy);
    EXPECT_TRUE(Contains(m_harness->Events(), BoxEvent(kTextGamepadBusy)));
    EXPECT_TRUE(m_tap->Written().empty());
    EXPECT_EQ(m_gamepad->Snapshot().stats.reportsReceived, 0u);

    other.hid.CloseDevice();  // the other program has ended
    RunUpdate(m_packagePath);
    EXPECT_EQ(m_harness->dialog().LastRunOutcome(), ERunOutcome::Succeeded);
    ExpectFlashHolds(m_record);
}

TEST_F(OneUpdater, AnIdentificationUnderWayOnlyDelaysAnUpdate) {
    COtherProgram identifying(m_busDir);
    ASSERT_EQ(identifying.hid.FindDevice(), 1);
    ASSERT_EQ(identifying.hid.OpenDevice(EHidAccess::Shared), 1);
    COtherProgram updating(m_busDir);
    ASSERT_EQ(updating.hid.FindDevice(), 1);
    // The identification ends a moment later, as identifications do.
    std::thread ends([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        identifying.hid.CloseDevice();
    });
    EXPECT_EQ(updating.hid.OpenDevice(EHidAccess::Exclusive), 1);
    ends.join();
}

}  // namespace
