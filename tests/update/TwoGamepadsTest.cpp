// Two gamepads of different models in update mode: the window serves the first, and the one it
// updates is always the one it has just identified.
#include <algorithm>
#include <chrono>
#include <thread>

#include "UpdateFixture.h"

namespace {

const std::string kCaption = "Kestrix Update v2.10";
const std::string kTitleA = kCaption + " (GamePad V1.23  rev 5)";
const std::string kTitleB = kCaption + " (GamePad V1.50  rev 5)";

class TwoGamepads : public UpdateFixture {
protected:
    // "a": model 0x1A5C, 1.23, found first; "b": model 0x1B61, 1.50.
    void StartBoth() {
        m_options.name = "a";
        StartGamepad();
        CEmulatorOptions other = m_options;
        other.name = "b";
        other.modelProductId = 0x1B61;
        other.version = 150;
        m_second = std::make_unique<CGamepadEmulator>(other);
        std::string error;
        ASSERT_TRUE(m_second->Start(&error)) << error;
        StartDialog();
        ASSERT_EQ(m_harness->Title(), kTitleA);
        m_forA = m_package.Add(0x1A5C, 300, 257, 0, 0x1000, 1);
        m_forB = m_package.Add(0x1B61, 200, 310, 0, 0x1000, 2);
    }

    void TearDown() override {
        m_harness.reset();
        if (m_second) {
            m_second->Stop();
        }
    }

    bool TitleBecomes(const std::string& title) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (m_harness->Title() != title) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    std::unique_ptr<CGamepadEmulator> m_second;
    size_t m_forA = 0;
    size_t m_forB = 0;
};

// The user's case: the first gamepad is unplugged, the other stays; the title, the
// confirmation and the image are those of the one that stays.
TEST_F(TwoGamepads, AfterTheFirstLeavesTheOtherGetsItsOwnImage) {
    StartBoth();
    m_gamepad->Unplug();
    EXPECT_TRUE(TitleBecomes(kTitleB)) << m_harness->Title();
    RunUpdate(m_packagePath);
    EXPECT_EQ(m_harness->dialog().LastRunOutcome(), ERunOutcome::Succeeded);
    EXPECT_TRUE(Contains(RunEvents(), "box:okcancel:" + kCaption +
                                          ":New firmware 3.10 and current is 1.50\nNot signed.\n"));
    const FirmwareHeader& h = m_package.Header(m_forB);
    const std::vector<uint8_t> flash = m_second->Flash();
    const std::vector<uint8_t> image = m_package.Image(m_forB);
    ASSERT_GE(flash.size(), h.startAddress + h.imageSize);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin() + h.startAddress));
    EXPECT_EQ(m_second->Snapshot().version, 310);
}

// Unplugged while the confirmation is open, then OK: the box says that the gamepad is gone and
// nothing was sent, the title lost the gone gamepad's version while the box was open, and the
// other gamepad received nothing.
TEST_F(TwoGamepads, UnpluggedWhileTheConfirmationIsOpen) {
    StartBoth();
    std::string titleDuringBox;
    m_harness->OnWindowThread([&] {
        m_harness->view().QueueBoxAction([&] {
            m_gamepad->Unplug();
            CRecordingView& view = m_harness->view();
            for (int i = 0; i < 500 && view.title() != kCaption; ++i) {
                view.RunLoopFor(10);
            }
            titleDuringBox = view.title();
            return EMessageBoxAnswer::Ok;
        });
    });
    RunUpdate(m_packagePath);
    EXPECT_EQ(m_harness->dialog().LastRunOutcome(), ERunOutcome::GamepadGone);
    EXPECT_EQ(titleDuringBox, kCaption);
    const auto events = RunEvents();
    EXPECT_TRUE(Contains(events, BoxEvent(kTextGamepadGone)));
    EXPECT_FALSE(Contains(events, BoxEvent(kTextUpdateIncomplete)));
    EXPECT_EQ(CountCommand(CMD_BEGIN), 0u);
    EXPECT_EQ(m_second->Snapshot().version, 150);
    EXPECT_TRUE(TitleBecomes(kTitleB)) << m_harness->Title();
}

// The gamepad updated is judged when it comes back from its restart, not the other one that
// the searches find while it is away: no word that the update did not take.
TEST_F(TwoGamepads, TheReturnIsJudgedOnTheGamepadThatWasUpdated) {
    m_options.restartInto = ERestartInto::UpdateMode;
    m_options.restartPauseMs = 300;
    StartBoth();
    RunUpdate(m_packagePath);
    ASSERT_EQ(m_harness->dialog().LastRunOutcome(), ERunOutcome::Succeeded);
    CReturnCheck check;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        m_harness->OnWindowThread([&] { check = m_harness->dialog().LastReturn(); });
    } while (check.result == EReturn::NotBack && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(check.result, EReturn::Verified);
    EXPECT_EQ(check.versionReported, 257u);
    for (const std::string& event : m_harness->Events()) {
        EXPECT_EQ(event.find("the update did not take"), std::string::npos) << event;
    }
    EXPECT_TRUE(m_harness->LabelShown());
}

// The gamepad found first is of a model that cannot be updated: the notice says which one and
// why, the button stays disabled while it is the one served, and once it has gone the other is
// served, with the button.
TEST_F(TwoGamepads, AnUnsupportedOneFoundFirstIsNamedAndNotOffered) {
    m_options.modelProductId = 0x9999;
    StartBoth();
    EXPECT_TRUE(Contains(m_harness->Events(),
                         "notice:Several gamepads are in update mode, and the one at a cannot be "
                         "updated: this updater does not support its model (0x9999). Unplug it to "
                         "update another one."));
    EXPECT_FALSE(m_harness->ButtonEnabled());
    m_harness->DeviceEvent(kDevNodesChanged);
    EXPECT_FALSE(m_harness->ButtonEnabled());
    EXPECT_EQ(m_harness->Title(), kTitleA);
    m_gamepad->Unplug();
    EXPECT_TRUE(TitleBecomes(kTitleB)) << m_harness->Title();
    EXPECT_TRUE(m_harness->ButtonEnabled());
    const std::vector<std::string> events = m_harness->Events();
    const auto lastNotice = std::find_if(events.rbegin(), events.rend(), [](const std::string& e) {
        return e.rfind("notice:", 0) == 0;
    });
    ASSERT_NE(lastNotice, events.rend());
    EXPECT_EQ(*lastNotice, "notice:");  // one gamepad is left: nothing to say
}

// The window updates the first gamepad found; its notice names that one by its location and
// tells how to update the others, and goes once only one is left.
TEST_F(TwoGamepads, TheNoticeNamesTheOneThatWillBeUpdated) {
    StartBoth();
    const std::string notice =
        "notice:Several gamepads are in update mode; the one at a will be updated. To update the "
        "others, use \"kestrix-flash flash FILE --all\".";
    EXPECT_TRUE(Contains(m_harness->Events(), notice));
    m_gamepad->Unplug();
    EXPECT_TRUE(TitleBecomes(kTitleB)) << m_harness->Title();
    EXPECT_TRUE(Contains(m_harness->Events(), "notice:"));  // taken away
}

}  // namespace
