/*
 * Drives the update dialog through start-up and device events while a wrapping backend refuses to
 * open the gamepad. After each step it checks the window title, the button and the last notice.
 * The scripted backend decides whether the gamepad is present and what it answers, and
 * CDeniedBackend passes the listing through but refuses opens while its flag holds. Every step
 * scripts an info reply to the next frame, so a gamepad that can be opened gets identified. Each
 * case ends by checking that nothing was sent to a gamepad that could not be opened.
 */
#include <gtest/gtest.h>

#include "DialogHarness.h"
#include "ScriptedBackend.h"
#include "update/AccessAdvice.h"
#include "update/TextTable.h"

namespace {

// The scripted gamepad behind a permission check, as a hidraw node without the udev rule: it
// is listed, but opening it is refused while `denied` holds.
class CDeniedBackend : public CHidBackend {
public:
    explicit CDeniedBackend(CScriptedBackend& inner) : m_inner(inner) {}

    bool denied = true;

    std::vector<CHidInterfaceInfo> Enumerate() override { return m_inner.Enumerate(); }
    // While denied, no device is returned, and the error is set to AccessDenied when the caller
    // asks for it. Otherwise the open goes on to the scripted backend.
    std::unique_ptr<CHidDevice> Open(const std::string& path, EHidOpenError* error) override {
        if (denied) {
            if (error) {
                *error = EHidOpenError::AccessDenied;
            }
            return nullptr;
        }
        return m_inner.Open(path, error);
    }
    // No hotplug monitor is made; the test delivers device events itself through the harness.
    std::unique_ptr<CHotplugMonitor> MonitorHotplug(const CNotifyWindow*) override {
        return nullptr;
    }

private:
    CScriptedBackend& m_inner;
};

const std::string kCaption = "Kestrix Update v2.10";
const std::string kDenied = "Kestrix Update v2.10 (access denied)";

// The notice shown last, empty when none is or when the last one was taken away.
std::string LastNotice(const std::vector<std::string>& events) {
    for (auto event = events.rbegin(); event != events.rend(); ++event) {
        // rfind from position 0 tests for the "notice:" prefix, and the seven characters of that
        // prefix are then cut off.
        if (event->rfind("notice:", 0) == 0) {
            return event->substr(7);
        }
    }
    return {};
}

TEST(AccessDenied, ShortTitleAndTheHintInFull) {
    // The caption with the denial appended, taken from the built-in table under id 258.
    ASSERT_EQ(FindText(BuiltInTextTable(), 258), kDenied);
    // Which note depends on this system's udev rule and session (tests/update/UdevAccessTest).
    const std::string hint = LoadText(AccessDeniedNotice());
    ASSERT_NE(hint.find("udev rule"), std::string::npos);

    enum class EStep { Start, Arrival, Removal, NodesChanged };
    struct Step {
        EStep step;
        bool present;
        bool denied;
        std::string title;
        bool button;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::string identified = kCaption + " (GamePad V1.23  rev 5)";
    const Case cases[] = {
        {"denied at start", {{EStep::Start, true, true, kDenied, false}}},
        {"absent at start", {{EStep::Start, false, true, kCaption, false}}},
        {"plugged in while denied",
         {{EStep::Start, false, true, kCaption, false},
          {EStep::Arrival, true, true, kDenied, false}}},
        {"unplugged after a refusal",
         {{EStep::Start, true, true, kDenied, false},
          {EStep::Removal, false, true, kCaption, false}}},
        {"nodes changed while denied",
         {{EStep::Start, false, true, kCaption, false},
          {EStep::NodesChanged, true, true, kDenied, false}}},
        {"rule installed, plugged in again",
         {{EStep::Start, true, true, kDenied, false},
          {EStep::Removal, false, true, kCaption, false},
          {EStep::Arrival, true, false, identified, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedBackend scripted;
        CDeniedBackend backend(scripted);
        CDialogHarness harness(backend);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            scripted.state().present = step.present;
            backend.denied = step.denied;
            // Queues the info reply after the next frame written, so whatever identification this
            // step sends is answered with version 123, product 0x1A5C and revision 5. In the title
            // that shows as "V1.23  rev 5".
            scripted.ReplyAfterWrite(scripted.state().written.size() + 1,
                                     MakeInfoReply(123, 0x1A5C, 5));
            switch (step.step) {
                case EStep::Start:
                    harness.Init();
                    break;
                case EStep::Arrival:
                    harness.DeviceEvent(kDeviceArrival);
                    break;
                case EStep::Removal:
                    harness.DeviceEvent(kDeviceRemoveComplete);
                    break;
                case EStep::NodesChanged:
                    harness.DeviceEvent(kDevNodesChanged);
                    break;
            }
            EXPECT_EQ(harness.Title(), step.title) << "step " << i;
            EXPECT_EQ(harness.ButtonEnabled(), step.button) << "step " << i;
            // The full hint must be the last notice exactly when the title says access is denied.
            // In every other step no notice may remain.
            EXPECT_EQ(LastNotice(harness.Events()), step.title == kDenied ? hint : "")
                << "step " << i;
        }
        // Only the last case ends with the gamepad open, and only that case writes frames.
        EXPECT_EQ(scripted.state().written.empty(), c.steps.back().denied)
            << "nothing may be sent to a gamepad that could not be opened";
    }
}

}  // namespace
