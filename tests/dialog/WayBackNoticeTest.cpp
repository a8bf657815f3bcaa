// The window and a gamepad whose last update did not complete, as the update history tells:
// the notice says so, and the chooser opens at that package while it is as it was sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DialogHarness.h"
#include "common/Sha256.h"
#include "common/TempFolder.h"
#include "device/Hid.h"
#include "emulator/InProcessGamepad.h"
#include "history/FlatJson.h"
#include "history/HistoryStore.h"
#include "history/WayBack.h"
#include "package/PackageFile.h"
#include "package/PackageWriter.h"
#include "update/OutcomeText.h"
#include "update/TextTable.h"

namespace {

// One history state and its expected result: the recorded location and serial, whether an end line
// exists, whether the file still matches the recorded size, time and digest, and which notice text
// appears.
struct WayBackCase {
    const char* name;
    const char* recordedLocation;
    const char* recordedSerial;  // the gamepad's is KX-B
    const char* outcome;         // nullptr: no end line
    bool asSent;                 // the file's size and last-write time as recorded
    bool digestMatches;          // the recorded SHA-256 is the file's
    int notice;                  // the text index shown, 0 for none
    bool held = false;           // another program's update holds the gamepad: its run is under way
};

// Collects the text after each "notice:" prefix. An empty text is the notice being taken away, so
// the last entry is what is on screen.
std::vector<std::string> Notices(const std::vector<std::string>& events) {
    std::vector<std::string> notices;
    for (const std::string& event : events) {
        if (event.rfind("notice:", 0) == 0) {
            notices.push_back(event.substr(7));
        }
    }
    return notices;
}

// Returns the text between "chooser:" and the first '|' of the first chooser event. Without a '|',
// the length wraps and substr takes the rest.
std::string ChooserFolder(const std::vector<std::string>& events) {
    for (const std::string& event : events) {
        if (event.rfind("chooser:", 0) == 0) {
            return event.substr(8, event.find('|') - 8);
        }
    }
    return "(no chooser)";
}

// The gamepad sits at 1-2 with serial KX-B. An empty recorded serial is matched by location alone,
// while a recorded serial decides on its own: KX-A at 1-2 belongs to another gamepad, and KX-B at
// 1-3 is this one.
TEST(WayBackNotice, TheLastUpdateOfThisGamepad) {
    const WayBackCase cases[] = {
        {"cut short, the package as sent", "1-2", "", nullptr, true, true,
         kTextLastUpdateIncompleteAt},
        {"failed, the package as sent", "1-2", "", "transfer_failed", true, true,
         kTextLastUpdateIncompleteAt},
        {"cut short, the package written since", "1-2", "", nullptr, false, true,
         kTextLastUpdateIncomplete},
        // An arrival never reads the package (it may be large): its size and time decide.
        {"cut short, as recorded but another digest", "1-2", "", nullptr, true, false,
         kTextLastUpdateIncompleteAt},
        {"completed", "1-2", "", "succeeded", true, true, 0},
        {"another port's", "1-3", "", nullptr, true, true, 0},
        {"another gamepad's at this port", "1-2", "KX-A", nullptr, true, true, 0},
        {"its own at another port", "1-3", "KX-B", nullptr, true, true,
         kTextLastUpdateIncompleteAt},
        {"under way in another program", "1-2", "", nullptr, true, true, 0, true},
    };
    for (const WayBackCase& c : cases) {
        CTempFolder dir;
        const std::string package = dir.File("firmware.dat");
        CPackageWriter writer;
        writer.Add(0x1A5C, 500);
        ASSERT_TRUE(writer.Write(package));
        const std::vector<uint8_t> bytes = writer.Bytes();
        CSha256 hash;
        hash.Update(bytes.data(), bytes.size());
        // When the digest must not match, sixty-four 'f' characters are recorded instead of the
        // file's hash.
        const std::string sha256 =
            c.digestMatches ? CSha256::Hex(hash.Final()) : std::string(64, 'f');
        CPackageFile opened;
        ASSERT_TRUE(opened.Open(package));
        // One less than the file's change stamp makes the file look written after the run was
        // recorded.
        const int64_t stamp = opened.ChangeStamp() - (c.asSent ? 0 : 1);
        opened.Close();

        CHistoryStore store(dir.File("history"));
        // The begin line is written by hand. Cases without an outcome get no end line, the shape a
        // run cut short leaves.
        ASSERT_TRUE(store.Append(CJsonLine()
                                     .Add("run", "r1")
                                     .Add("event", "begin")
                                     .Add("location", c.recordedLocation)
                                     .Add("serial", c.recordedSerial)
                                     .Add("package", package)
                                     .Add("package_size", static_cast<int64_t>(bytes.size()))
                                     .Add("package_sha256", sha256)
                                     .Add("package_stamp", std::to_string(stamp))
                                     .Text()));
        if (c.outcome != nullptr) {
            ASSERT_TRUE(store.Append(
                CJsonLine().Add("run", "r1").Add("event", "end").Add("outcome", c.outcome).Text()));
        }

        CEmulatorOptions options;
        options.location = "1-2";
        options.serial = "KX-B";
        const std::unique_ptr<CInProcessGamepad> gamepad = MakeInProcessGamepad(options);
        ASSERT_TRUE(gamepad);
        CHid other(gamepad->Backend());
        // A second CHid holds the gamepad exclusively, as another program's update would; the
        // window then shows the busy title and no notice.
        if (c.held) {
            ASSERT_EQ(other.FindDevice(), 1);
            ASSERT_EQ(other.OpenDevice(EHidAccess::Exclusive), 1);
        }
        CDialogHarness harness(gamepad->Backend());
        harness.OnWindowThread([&] { harness.dialog().UseHistory(store, "kestrix-update"); });
        harness.Init();
        if (c.held) {
            EXPECT_EQ(harness.Title(), LoadText(kTextGamepadBusyTitle));
        }

        // The notice fills its "package" placeholder with the path. A notice of 0 is compared as
        // an empty string.
        const std::string expected =
            c.notice == 0 ? "" : WithPlaceholder(LoadText(c.notice), "package", package);
        const std::vector<std::string> notices = Notices(harness.Events());
        EXPECT_EQ(notices.empty() ? std::string{} : notices.back(), expected) << c.name;

        // The user clicks: the chooser opens at the package, selected, only when it is as it
        // was sent.
        harness.Click();
        ASSERT_TRUE(harness.WaitForRunEnd()) << c.name;
        // No chooser answer is queued here; only where the chooser first opened is compared with
        // the package path.
        EXPECT_EQ(ChooserFolder(harness.Events()) == package,
                  c.notice == kTextLastUpdateIncompleteAt)
            << c.name << ": " << ChooserFolder(harness.Events());
        gamepad->Stop();
    }
}

// A begin line with only a location and package still counts as cut short. A successful repeat
// must remove the notice and record a complete run.
TEST(WayBackNotice, GoesOnceTheUpdateIsRepeated) {
    CTempFolder dir;
    const std::string package = dir.File("firmware.dat");
    CPackageWriter writer;
    writer.Add(0x1A5C, 500);
    ASSERT_TRUE(writer.Write(package));
    CHistoryStore store(dir.File("history"));
    ASSERT_TRUE(store.Append(CJsonLine()
                                 .Add("run", "r1")
                                 .Add("event", "begin")
                                 .Add("location", "1-2")
                                 .Add("package", package)
                                 .Text()));

    CEmulatorOptions options;
    options.location = "1-2";
    const std::unique_ptr<CInProcessGamepad> gamepad = MakeInProcessGamepad(options);
    ASSERT_TRUE(gamepad);
    CDialogHarness harness(gamepad->Backend());
    harness.OnWindowThread([&] { harness.dialog().UseHistory(store, "kestrix-update"); });
    harness.Init();
    ASSERT_EQ(Notices(harness.Events()).size(), 1u);
    harness.view().QueueChooserAnswer(package);
    harness.Click();
    ASSERT_TRUE(harness.WaitForRunEnd());
    EXPECT_EQ(harness.dialog().LastRunOutcome(), ERunOutcome::Succeeded);

    const std::vector<std::string> notices = Notices(harness.Events());
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices.back(), "");
    // It went when the new transfer began, before the success box, not with the run's end.
    const std::vector<std::string> events = harness.Events();
    // The exact event "notice:" is the clearing one.
    const auto gone = std::find(events.begin(), events.end(), "notice:");
    const auto success = std::find_if(events.begin(), events.end(), [](const std::string& e) {
        return e.find(LoadText(kTextFirmwareUpgraded)) != std::string::npos &&
               e.rfind("box:", 0) == 0;
    });
    ASSERT_NE(success, events.end());
    EXPECT_LT(gone, success);
    // The new run comes first in ReadRuns, since its id is the recorder's last one; runs[1] is the
    // hand-written r1.
    const std::vector<CHistoryRun> runs = store.ReadRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].runId, harness.dialog().HistoryRecorder()->LastRunId());
    EXPECT_FALSE(runs[0].IsIncomplete());
    EXPECT_EQ(JsonText(runs[0].begin, "front_end"), "kestrix-update");
    EXPECT_EQ(JsonText(runs[0].begin, "location"), "1-2");
    // 500 is the image size given to writer.Add.
    EXPECT_EQ(JsonInteger(runs[0].end, "bytes_sent"), 500);
}

}  // namespace
