/*
 * Runs the dialog's whole firmware update against an emulated gamepad and checks what reaches the
 * gamepad and what the user sees. Each test sets `m_options` before `StartGamepad`, starts the
 * dialog, adds records to `m_package`, then runs an update. `RunUpdate` takes the chooser's answer
 * and the box answers. Results are read from four places: the frames the tap saw written, the
 * emulator's flash and snapshot, the dialog's `LastRunOutcome`, and the harness's events. The
 * events are strings whose prefix names the kind, such as `box:`, `progress:`, `label:`, `button:`
 * and `title:`. Parameterized suites cover a full run per report style, runs refused before
 * anything is sent, swapped gamepads, injected faults, the gamepad's return after its restart, and
 * closing the window mid-run.
 */
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <iterator>

#include "UpdateFixture.h"
#include "update/ProgramFolder.h"

namespace {

// The harness writes an OK box as "box:ok:", the caption, a colon, then the text; the constants
// below follow that form.
const std::string kCaption = "Kestrix Update v2.10";
const std::string kSuccessBox = "box:ok:" + kCaption + ":\n Firmware upgraded! \n";
const std::string kNotRecognizedBox = "box:ok:" + kCaption + ":The Firmware not recognized!\n";
// The not-recognized box for an image that cannot be sent, with the reason the command line
// gives too.
std::string NotUsableBox(int reasonTextIndex) {
    // The reason is appended after a newline, from the same text table the command line uses.
    return kNotRecognizedBox + "\n" + LoadText(reasonTextIndex);
}
const std::string kNoFirmwareBox =
    "box:ok:" + kCaption +
    ":This firmware package holds no firmware for the connected gamepad. Choose the package made "
    "for your gamepad.";
const std::string kUnreadableBox = "box:ok:" + kCaption +
                                   ":The firmware package cannot be read. Check that the file "
                                   "exists and that you may read it.";
const std::string kIncompleteBox =
    "box:ok:" + kCaption +
    ":The update did not complete. Put the gamepad into update mode again (mode switch on 'D', "
    "cable plugged in) and update it again.";

// One `CMD_WRITE_DATA` frame as sent: the flash address it writes and the number of bytes.
struct Block {
    uint32_t address;
    uint16_t length;
};

// Scans every frame the tap recorded, in order, so a block sent again appears again. The command
// is read at offset 2, the length at offset 6 and the address at offset 14.
std::vector<Block> DataBlocks(const CTapBackend& tap) {
    std::vector<Block> blocks;
    for (const auto& r : tap.Written()) {
        if (ReadU16(r.data() + 2) == CMD_WRITE_DATA) {
            blocks.push_back({ReadU32(r.data() + 14), ReadU16(r.data() + 6)});
        }
    }
    return blocks;
}

// `rfind(prefix, 0) == 0` is a prefix test. The 9-character "progress:" is cut off and the rest
// parsed, so "progress:42" gives 42.
std::vector<int> ProgressSteps(const std::vector<std::string>& events) {
    std::vector<int> steps;
    for (const auto& e : events) {
        if (e.rfind("progress:", 0) == 0) {
            steps.push_back(std::stoi(e.substr(9)));
        }
    }
    return steps;
}

// One full update per report style, so both styles must produce the same frames and events.
class FullUpdate : public UpdateFixture, public ::testing::WithParamInterface<EReportStyle> {};

TEST_P(FullUpdate, SendsExactlyTheImageAndReportsSuccess) {
    m_options.reportStyle = GetParam();
    // After the update the emulated gamepad restarts into normal mode and leaves the bus, which
    // the end of the test waits for.
    m_options.restartInto = ERestartInto::NormalMode;  // its mode switch moved back meanwhile
    StartGamepad();
    StartDialog();
    m_package.Add(0x1A41, 100, 300);
    // Of the three records only this one is expected on the gamepad: version 257, shown as 2.57,
    // and an image at flash address 0x2000. The records on either side check that nothing of
    // theirs is sent.
    const size_t ours = m_package.Add(0x1A5C, 1000, 257, 0, 0x2000, 7);
    m_package.Add(0x1B61, 50, 301);
    RunUpdate(m_packagePath);

    EXPECT_EQ(m_harness->dialog().LastRunOutcome(), ERunOutcome::Succeeded);
    ExpectFlashHolds(ours);
    // The first byte past the 1000-byte image is still 0xFF.
    EXPECT_EQ(m_gamepad->Flash()[0x2000 + 1000], 0xFF);  // nothing of the next record
    const CEmulatorSnapshot state = m_gamepad->Snapshot();
    EXPECT_EQ(state.version, 257);
    EXPECT_EQ(state.beta, 0);
    // The emulator counts no block written beyond the image's range.
    EXPECT_EQ(state.stats.blocksPastImage, 0u);

    const std::vector<Block> blocks = DataBlocks(*m_tap);
    // 1000 bytes in blocks of at most 46: 21 × 46 = 966, and the 22nd block carries the remaining
    // 34.
    ASSERT_EQ(blocks.size(), 22u);  // 21 x 46 + 34
    for (size_t i = 0; i < blocks.size(); ++i) {
        // The blocks are contiguous and in order: block i starts 46·i bytes past 0x2000.
        EXPECT_EQ(blocks[i].address, 0x2000 + 46 * i);
        EXPECT_EQ(blocks[i].length, i + 1 < blocks.size() ? 46 : 34);
    }
    const auto events = RunEvents();
    // The confirmation shows the new version 2.57 against the current 1.23, and the package is not
    // signed.
    EXPECT_TRUE(Contains(events, "box:okcancel:" + kCaption +
                                     ":New firmware 2.57 and current is 1.23\nNot signed.\n"));
    const std::vector<int> steps = ProgressSteps(events);
    // Progress climbs to 100 and then drops to a final 0. Only the steps before that 0 must be
    // non-decreasing.
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps[steps.size() - 2], 100);
    EXPECT_EQ(steps.back(), 0);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end() - 1));
    // After the box: the label, the bar back to 0, and the refreshed button. The gamepad's
    // restart may take the version out of the title at any point in between.
    std::vector<std::string> after;
    // Everything from the success box onward is copied, leaving out title events, because the
    // restart can change the title anywhere in that stretch.
    std::copy_if(std::find(events.begin(), events.end(), kSuccessBox), events.end(),
                 std::back_inserter(after),
                 [](const std::string& e) { return e.rfind("title:", 0) != 0; });
    ASSERT_GE(after.size(), 4u);
    // `after[0]` is the success box itself; the label and the reset bar must follow it at once.
    EXPECT_EQ(std::vector<std::string>(after.begin() + 1, after.begin() + 3),
              (std::vector<std::string>{"label:1", "progress:0"}));
    EXPECT_EQ(after[3].rfind("button:", 0), 0u) << after[3];
    // The gamepad restarted into its normal mode: whether the refresh or the removal that follows
    // sees it gone first, the button ends disabled.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The button can be disabled by the refresh or by the removal that follows; the test polls for
    // up to 10 s.
    while (m_harness->ButtonEnabled() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(m_harness->ButtonEnabled());
}

INSTANTIATE_TEST_SUITE_P(ReportStyles, FullUpdate,
                         ::testing::Values(EReportStyle::Numbered, EReportStyle::Unnumbered),
                         [](const auto& info) {
                             // Names the instances "numbered" and "unnumbered" in test output.
                             return info.param == EReportStyle::Numbered ? "numbered"
                                                                         : "unnumbered";
                         });

class UpdateRun : public UpdateFixture {};

// Every case must end before `CMD_BEGIN` or any data is sent. The button must be refreshed to
// enabled, and the HID timeout must be back at 200.
TEST_F(UpdateRun, ExitsBeforeAnythingIsSent) {
    StartGamepad();
    StartDialog();
    struct Case {
        const char* name;
        std::function<void(CPackageWriter&)> make;
        std::optional<std::string> chosen;
        std::vector<EMessageBoxAnswer> answers;
        ERunOutcome outcome;
        std::string shown;  // an event that must be among the run's
    };
    const std::string path = m_packagePath;
    // A named pipe with no writer; the run must refuse it by its type.
    const std::string fifo = m_dir.File("pipe.dat");  // no writer: opening it would block
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The chooser event carries the start folder and the filter, separated by '|'.
    const std::string chooser =
        "chooser:" + GetChooserStartFolder() + "|Firmware packages (*.dat)|*.dat";
    // 0x1A5C is the model the emulated gamepad reports. A header whose claimed size runs past the
    // data makes another model's record "not a package", but makes this model's record "not
    // recognized". 0xFFFFFF00 + 1000 = 0x1000002E8 does not fit in 32 bits, so the range wraps.
    const Case cases[] = {
        {"chooser cancelled",
         [](CPackageWriter& p) { p.Add(0x1A5C, 10); },
         std::nullopt,
         {},
         ERunOutcome::ChooserCancelled,
         chooser},
        {"no record for the model",
         [](CPackageWriter& p) { p.Add(0x1A41, 10); },
         path,
         {},
         ERunOutcome::NoRecordForProduct,
         kNoFirmwareBox},
        // A package is one judgement everywhere: one for models unknown here is a package.
        {"a package for other models only",
         [](CPackageWriter& p) {
             // Two models that are not in this updater's list still make a well-formed package.
             p.Add(0x2222, 10);
             p.Add(0x3333, 4);
         },
         path,
         {},
         ERunOutcome::NoRecordForProduct,
         kNoFirmwareBox},
        {"another model's header over bytes that are no image",
         [](CPackageWriter& p) { p.SetClaimedSize(p.Add(0x2222, 10), 500); },
         path,
         {},
         ERunOutcome::NotAPackage,
         BoxEvent(kTextNotAPackage)},
        {"cancel at confirmation",
         [](CPackageWriter& p) { p.Add(0x1A5C, 10); },
         path,
         {EMessageBoxAnswer::Cancel},
         ERunOutcome::ConfirmationCancelled,
         "debug:MessageBox == IDCANCEL\n"},
        {"image past the end",
         [](CPackageWriter& p) { p.SetClaimedSize(p.Add(0x1A5C, 10), 500); },
         path,
         {},
         ERunOutcome::NotRecognized,
         NotUsableBox(kTextImagePastEndOfFile)},
        {"zero-size image",
         [](CPackageWriter& p) { p.Add(0x1A5C, 0); },
         path,
         {},
         ERunOutcome::NotRecognized,
         NotUsableBox(kTextImageEmpty)},
        {"range past 4 GiB",
         [](CPackageWriter& p) { p.Add(0x1A5C, 1000, 200, 0, 0xFFFFFF00); },
         path,
         {},
         ERunOutcome::NotRecognized,
         NotUsableBox(kTextImageAddressWraps)},
        {"image over 16 MiB",
         [](CPackageWriter& p) { p.Add(0x1A5C, kMaxImageSize + 1, 200, 0, 0); },
         path,
         {},
         ERunOutcome::NotRecognized,
         NotUsableBox(kTextImageTooLarge)},
        {"missing file",
         [](CPackageWriter& p) { p.Add(0x1A5C, 10); },
         path + ".missing",
         {},
         ERunOutcome::PackageUnreadable,
         kUnreadableBox},
        {"empty file",
         [](CPackageWriter&) {},
         path,
         {},
         ERunOutcome::NotAPackage,
         BoxEvent(kTextNotAPackage)},
        {"cut-short header",
         [](CPackageWriter& p) { p.AddRaw(std::vector<uint8_t>(20, 0x5C)); },
         path,
         {},
         ERunOutcome::NotAPackage,
         BoxEvent(kTextNotAPackage)},
        {"a FIFO, refused at once",
         [](CPackageWriter& p) { p.Add(0x1A5C, 10); },
         fifo,
         {},
         ERunOutcome::NotARegularFile,
         BoxEvent(kTextNotARegularFile)},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty writer, so no record from an earlier case remains.
        m_package = CPackageWriter();
        c.make(m_package);
        RunUpdate(c.chosen, c.answers);
        const auto events = RunEvents();
        EXPECT_EQ(m_harness->dialog().LastRunOutcome(), c.outcome) << c.name;
        EXPECT_TRUE(Contains(events, c.shown)) << c.name;
        EXPECT_EQ(CountCommand(CMD_BEGIN), 0u) << c.name;
        EXPECT_EQ(CountCommand(CMD_WRITE_DATA), 0u) << c.name;
        // The last event is the refreshed button, still enabled because the gamepad never left.
        EXPECT_EQ(events.back(), "button:1") << c.name;  // refreshed: the gamepad is still there
        uint32_t timeout = 0;
        // The timeout is read on the window thread, where the dialog's HID object is used.
        m_harness->OnWindowThread([&] { timeout = m_harness->dialog().Hid().Timeout(); });
        EXPECT_EQ(timeout, 200u) << c.name;
    }
}

TEST_F(UpdateRun, GamepadThatLeavesWhileTheUserChoosesIsTold) {
    StartGamepad();
    StartDialog();
    m_package.Add(0x1A5C, 40, 257);
    // `WhileChoosing` runs its action while the chooser is open, so the gamepad leaves after the
    // click but before a package is chosen.
    m_harness->OnWindowThread(
        [&] { m_harness->view().WhileChoosing([&] { m_gamepad->Unplug(); }); });
    RunUpdate(m_packagePath);
    const auto events = RunEvents();
    EXPECT_EQ(m_harness->dialog().LastRunOutcome(), ERunOutcome::GamepadGone);
    EXPECT_TRUE(Contains(events, BoxEvent(kTextGamepadGone)));
    EXPECT_EQ(CountBoxes(events), 1u);
    EXPECT_EQ(CountCommand(CMD_BEGIN), 0u);
    // Only one box is shown, and the button ends disabled since no gamepad remains.
    EXPECT_FALSE(m_harness->ButtonEnabled());
}

// Another gamepad in the place of the one identified (the same bus name, another version), as
// when the user swaps gamepads while the chooser is open, or while the window has not yet
// heard of it: the box says that the gamepad changed and what answers now; nothing is asked
// or sent. `whileChoosing`: swapped while the chooser is open; otherwise just before the click.
struct SwappedGamepad {
    // Case name, also used as the instance name.
    const char* name;
    bool whileChoosing;
    // The product id the replacement gamepad reports.
    uint32_t model;
    const char* said;  // part of the box's text
};

class SwappedGamepads : public UpdateFixture,
                        public ::testing::WithParamInterface<SwappedGamepad> {};

TEST_P(SwappedGamepads, AreNamedAndSentNothing) {
    const SwappedGamepad& c = GetParam();
    StartGamepad();
    StartDialog();
    m_package.Add(0x1A5C, 40, 257);
    m_package.Add(0x1B61, 40, 257);
    // The replacement copies the fixture's options but reports the case's model and firmware 150,
    // shown as 1.50.
    CEmulatorOptions other = m_options;
    other.modelProductId = c.model;
    other.version = 150;
    std::unique_ptr<CGamepadEmulator> swapped;
    // Unplugs the identified gamepad and starts another in its place under the same bus name.
    const auto swap = [&] {
        m_gamepad->Unplug();
        swapped = std::make_unique<CGamepadEmulator>(other);
        ASSERT_TRUE(swapped->Start());
    };
    if (c.whileChoosing) {
        m_harness->OnWindowThread([&] { m_harness->view().WhileChoosing(swap); });
        RunUpdate(m_packagePath);
    } else {
        ASSERT_TRUE(m_package.Write(m_packagePath));
        m_eventsBeforeRun = m_harness->Events().size();
        m_harness->OnWindowThread([&] {
            m_harness->view().QueueChooserAnswer(m_packagePath);
            swap();  // the window hears of it only once the run has ended
            m_harness->dialog().OnUsbUpdate();
        });
        // Waits up to 90 s for the run to end.
        ASSERT_TRUE(m_harness->WaitForRunEnd(std::chrono::seconds(90)));
    }
    const auto events = RunEvents();
    EXPECT_EQ(m_harness->dialog().LastRunOutcome(), ERunOutcome::GamepadChanged);
    EXPECT_EQ(CountBoxes(events), 1u);
    const auto box = std::find_if(events.begin(), events.end(),
                                  [](const std::string& e) { return e.rfind("box:ok:", 0) == 0; });
    ASSERT_NE(box, events.end());
    EXPECT_NE(box->find(c.said), std::string::npos) << *box;
    EXPECT_EQ(CountCommand(CMD_BEGIN), 0u);
    // Version 150 unchanged shows that nothing was flashed to the replacement.
    EXPECT_EQ(swapped->Snapshot().version, 150);
    // The replacement is stopped before its `unique_ptr` destroys it at the end of the test.
    swapped->Stop();
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, SwappedGamepads,
    ::testing::Values(SwappedGamepad{"whileChoosing", true, 0x1A5C,
                                     "another gamepad answers now (model 0x1A5C, firmware 1.50)"},
                      SwappedGamepad{"otherModelBeforeTheRun", false, 0x1B61,
                                     "another gamepad answers now (model 0x1B61, firmware 1.50)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A gamepad that cannot be updated is told before the chooser: nothing is asked or sent.
struct RefusedGamepad {
    const char* name;
    // Changes the emulator's options before it starts.
    std::function<void(CEmulatorOptions&)> configure;
    ERunOutcome outcome;
    std::string box;
    // Whether the update button is enabled after the run.
    bool buttonAfter;
};

class RefusedBeforeTheChooser : public UpdateFixture,
                                public ::testing::WithParamInterface<RefusedGamepad> {};

TEST_P(RefusedBeforeTheChooser, NothingIsAskedOrSent) {
    const RefusedGamepad& c = GetParam();
    // Applied before `StartGamepad`, so the emulator starts with the fault or the model.
    c.configure(m_options);
    StartGamepad();
    StartDialog();
    m_package.Add(0x1A5C, 40, 257);
    // Identification frames sent before the run are counted, so the check at the end sees the
    // run's own request.
    const size_t infoFramesBefore = CountCommand(CMD_GET_INFO);
    RunUpdate(m_packagePath);
    const auto events = RunEvents();
    EXPECT_EQ(m_harness->dialog().LastRunOutcome(), c.outcome);
    EXPECT_TRUE(Contains(events, c.box));
    EXPECT_EQ(CountBoxes(events), 1u);
    // Neither the chooser nor the confirmation box may appear.
    EXPECT_FALSE(std::any_of(events.begin(), events.end(), [](const std::string& e) {
        return e.rfind("chooser:", 0) == 0 || e.rfind("box:okcancel:", 0) == 0;
    }));
    EXPECT_EQ(m_harness->ButtonEnabled(), c.buttonAfter);
    EXPECT_EQ(CountCommand(CMD_BEGIN), 0u);
    // Every run asks the gamepad who it is before anything else.
    EXPECT_GT(CountCommand(CMD_GET_INFO), infoFramesBefore);
}

// Lets gtest print the case's name instead of its bytes.
void PrintTo(const RefusedGamepad& c, std::ostream* os) {
    *os << c.name;
}

const RefusedGamepad kRefusedGamepads[] = {
    {"modelOutsideTheList", [](CEmulatorOptions& o) { o.modelProductId = 0x1A5D; },
     ERunOutcome::ProductNotSupported,
     "box:ok:" + kCaption +
         ":This gamepad (model 0x1A5D) is not supported by this updater. Nothing was sent to it.",
     false},
    {"neverAnswersIdentification", [](CEmulatorOptions& o) { o.faults.noIdentify = true; },
     ERunOutcome::NotIdentified, BoxEvent(kTextGamepadNotAnswering), true},
};

INSTANTIATE_TEST_SUITE_P(Gamepads, RefusedBeforeTheChooser, ::testing::ValuesIn(kRefusedGamepads),
                         [](const auto& info) { return std::string(info.param.name); });

struct FaultCase {
    const char* name;
    // Applied to the emulator's options before it starts.
    std::function<void(CEmulatorOptions&)> configure;
    ERunOutcome outcome;
    // Whether the whole image must be in flash with version 310 at the end.
    bool flashComplete;
    std::vector<std::string> shown;
    // Events that must not appear in the run.
    std::vector<std::string> notShown;
};

class UpdateFaults : public UpdateFixture, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(UpdateFaults, EndsAsExpected) {
    const FaultCase& c = GetParam();
    c.configure(m_options);
    StartGamepad();
    StartDialog();
    // A 2000-byte image with version 310 at flash address 0; the version tells whether the run
    // completed.
    const size_t ours = m_package.Add(0x1A5C, 2000, 310, 0, 0, 3);
    const auto started = std::chrono::steady_clock::now();
    RunUpdate(m_packagePath);
    const auto elapsed = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(m_harness->dialog().LastRunOutcome(), c.outcome);
    // No fault may hold a run for a minute or more.
    EXPECT_LT(elapsed, std::chrono::seconds(60));
    if (c.flashComplete) {
        ExpectFlashHolds(ours);
        EXPECT_EQ(m_gamepad->Snapshot().version, 310);
    } else {
        EXPECT_NE(m_gamepad->Snapshot().version, 310);
    }
    const auto events = RunEvents();
    for (const auto& e : c.shown) {
        EXPECT_TRUE(Contains(events, e)) << e;
    }
    for (const auto& e : c.notShown) {
        EXPECT_FALSE(Contains(events, e)) << e;
    }
    // The tap must not report an overlap under any fault.
    EXPECT_FALSE(m_tap->SawOverlap());
    if (c.outcome != ERunOutcome::Succeeded) {
        // A failure ends in one box and an empty bar, never in a full bar that looks done.
        EXPECT_EQ(CountBoxes(events), 1u);
        EXPECT_EQ(ProgressSteps(events).back(), 0);
    }
}

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

// Faults the run recovers from end in success, such as dropped frames (seed 7 keeps the drops the
// same each time), duplicated, wrong or error replies first, and late replies. A 1024-byte flash
// cannot hold the 2000-byte image, so the gamepad refuses it with a status. A missing answer to
// the restart still counts as success; a missing answer to finish does not, even at full progress.
const FaultCase kFaultCases[] = {
    {"dropped20",
     [](CEmulatorOptions& o) {
         o.faults.dropPercent = 20;
         o.faults.seed = 7;
     },
     ERunOutcome::Succeeded,
     true,
     {kSuccessBox},
     {kIncompleteBox}},
    {"duplicateAcks",
     [](CEmulatorOptions& o) { o.faults.duplicateReplies = true; },
     ERunOutcome::Succeeded,
     true,
     {kSuccessBox},
     {}},
    {"wrongEchoFirst",
     [](CEmulatorOptions& o) { o.faults.wrongEchoFirst = true; },
     ERunOutcome::Succeeded,
     true,
     {kSuccessBox},
     {}},
    {"errorStatusFirst",
     [](CEmulatorOptions& o) { o.faults.errorStatusFirst = true; },
     ERunOutcome::Succeeded,
     true,
     {kSuccessBox},
     {}},
    {"lateReplies",
     [](CEmulatorOptions& o) {
         o.faults.delayMs = 6;
         o.faults.jitterMs = 8;
     },
     ERunOutcome::Succeeded,
     true,
     {kSuccessBox},
     {}},
    {"beginRefusedWithAStatus",
     [](CEmulatorOptions& o) { o.flashSize = 1024; },  // the image does not fit: refused
     ERunOutcome::ImageRefused,
     false,
     {"busy:1", "box:ok:" + kCaption +
                    ":The gamepad refused this firmware image (status 5). Check that the package "
                    "is the one made for your gamepad. The gamepad stays in update mode."},
     {kSuccessBox, kIncompleteBox}},
    {"beginUnanswered",
     [](CEmulatorOptions& o) { o.faults.leaveAt = ELeavePoint::Begin; },
     ERunOutcome::BeginFailed,
     false,
     {"busy:1", kIncompleteBox},
     {kSuccessBox}},
    {"unpluggedMidTransfer",
     [](CEmulatorOptions& o) { o.faults.leaveAfterBlocks = 10; },
     ERunOutcome::TransferFailed,
     false,
     {kIncompleteBox},
     {kSuccessBox}},
    {"silentMidTransfer",
     [](CEmulatorOptions& o) { o.faults.silentAfterBlocks = 10; },
     ERunOutcome::TransferFailed,
     false,
     {kIncompleteBox},
     {kSuccessBox}},
    {"finishUnanswered",
     [](CEmulatorOptions& o) { o.faults.leaveAt = ELeavePoint::Finish; },
     ERunOutcome::FinishFailed,
     false,
     {"progress:100", kIncompleteBox},
     {kSuccessBox, "label:1"}},
    {"restartUnanswered",
     [](CEmulatorOptions& o) { o.faults.leaveAt = ELeavePoint::Restart; },
     ERunOutcome::Succeeded,
     true,
     {kSuccessBox, "label:1"},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Faults, UpdateFaults, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// 460 bytes are exactly ten 46-byte blocks. After three acknowledged blocks the fourth is sent
// until `kMaxUnacknowledgedSends` sends have gone unanswered, each at the same address and length,
// and the run then ends without `CMD_FINISH`.
TEST_F(UpdateRun, UnacknowledgedBlockIsSentAgainUpToTheBound) {
    m_options.faults.silentAfterBlocks = 3;
    StartGamepad();
    StartDialog();
    m_package.Add(0x1A5C, 460);
    RunUpdate(m_packagePath);
    const std::vector<Block> blocks = DataBlocks(*m_tap);
    ASSERT_EQ(blocks.size(), 3u + CUpdateRun::kMaxUnacknowledgedSends);
    for (size_t i = 3; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].address, blocks[3].address);
        EXPECT_EQ(blocks[i].length, 46);
    }
    EXPECT_EQ(CountCommand(CMD_FINISH), 0u);
}

TEST_F(UpdateRun, DeviceEventsDuringARunWaitUntilItEnds) {
    // A 300 ms erase keeps the run busy while the device events arrive.
    m_options.faults.eraseMs = 300;
    // After the update the gamepad restarts into update mode after a 50 ms pause, so it comes back
    // and is identified again.
    m_options.restartInto = ERestartInto::UpdateMode;
    m_options.restartPauseMs = 50;
    StartGamepad();
    StartDialog();
    m_package.Add(0x1A5C, 3000, 257);
    ASSERT_TRUE(m_package.Write(m_packagePath));
    m_harness->OnWindowThread([&] { m_harness->view().QueueChooserAnswer(m_packagePath); });
    // Marks the event count before the click, so only the run's events are searched below.
    const size_t before = m_harness->Events().size();
    m_harness->Click();
    // Arrival, change and removal are sent right after the click, while the run is active.
    for (uint32_t event : {kDeviceArrival, kDevNodesChanged, kDeviceRemoveComplete}) {
        m_harness->DeviceEvent(event);
    }
    ASSERT_TRUE(m_harness->WaitForRunEnd());
    // The gamepad comes back in update mode with its new version and announces itself.
    ASSERT_TRUE(m_gamepad->WaitUntil(
        [](const CEmulatorSnapshot& s) { return s.presence == EBusPresence::UpdateMode; },
        std::chrono::seconds(10)));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls up to 10 s for the title to show the new version 2.57.
    while (m_harness->Title() != kCaption + " (GamePad V2.57  rev 5)" &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(m_harness->Title(), kCaption + " (GamePad V2.57  rev 5)");

    const auto all = m_harness->Events();
    const auto success = std::find(all.begin(), all.end(), kSuccessBox);
    ASSERT_NE(success, all.end());
    // No refresh of the button happened between the click and the success box, so the device
    // events waited for the run's end.
    EXPECT_EQ(std::count(all.begin() + static_cast<long>(before), success, "button:1"), 0);
    EXPECT_FALSE(m_tap->SawOverlap());
    EXPECT_EQ(m_harness->dialog().LastRunOutcome(), ERunOutcome::Succeeded);
}

struct ReturnCase {
    const char* name;
    ERestartInto into;
    // Text expected after the caption in the window title.
    const char* title;  // after the caption
    EReturn result;
    // Whether the notice that the update did not take must appear.
    bool notice;  // that the update did not take
    bool label;   // the success label stays
};

void PrintTo(const ReturnCase& c, std::ostream* os) {
    *os << c.name;
}

class ReturnAfterRestart : public UpdateFixture,
                           public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(ReturnAfterRestart, TheTitleShowsTheVersionBackAndANoticeWhenItIsNotTheImages) {
    const ReturnCase& c = GetParam();
    m_options.restartInto = c.into;
    m_options.restartPauseMs = 50;
    StartGamepad();
    StartDialog();
    m_package.Add(0x1A5C, 1000, 257);
    RunUpdate(m_packagePath);
    ASSERT_EQ(m_harness->dialog().LastRunOutcome(), ERunOutcome::Succeeded);

    const std::string title = kCaption + c.title;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m_harness->Title() != title && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(m_harness->Title(), title);
    // The window thread has finished the identification that set the title.
    CReturnCheck check;
    // `LastReturn` is read on the window thread, after the identification that set the title.
    m_harness->OnWindowThread([&] { check = m_harness->dialog().LastReturn(); });
    EXPECT_EQ(check.result, c.result);
    const std::vector<std::string> events = RunEvents();
    const bool noticed = std::any_of(events.begin(), events.end(), [](const std::string& e) {
        return e.rfind(
                   "notice:After its restart the gamepad reports firmware 1.23, not the 2.57 "
                   "that was sent: the update did not take.",
                   0) == 0;
    });
    EXPECT_EQ(noticed, c.notice);
    EXPECT_EQ(m_harness->LabelShown(), c.label);
}

// Back with 2.57 the return is verified and the label stays. Back with 1.23 it is another version,
// a notice is shown and the label goes.
const ReturnCase kReturns[] = {
    {"WithTheNewVersion", ERestartInto::UpdateMode, " (GamePad V2.57  rev 5)", EReturn::Verified,
     false, true},
    {"WithTheOldVersion", ERestartInto::UpdateModeOldVersion, " (GamePad V1.23  rev 5)",
     EReturn::OtherVersion, true, false},
};

INSTANTIATE_TEST_SUITE_P(Modes, ReturnAfterRestart, ::testing::ValuesIn(kReturns),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateRun, ClosingDuringTheTransferAsksStopsAndThenCloses) {
    // Two rounds. With Cancel the update goes on to success and nothing closes. With Ok it stops,
    // the window is asked once to close, and no `CMD_FINISH` is sent.
    for (EMessageBoxAnswer answer : {EMessageBoxAnswer::Cancel, EMessageBoxAnswer::Ok}) {
        // 2 ms of latency per frame keeps the 4600-byte transfer, 100 blocks of 46, running while
        // the close request arrives.
        m_options.latencyMs = 2;
        // The first round starts the gamepad and the dialog; the second starts them again after
        // the first round reset them.
        if (!m_gamepad) {
            StartGamepad();
            StartDialog();
        }
        m_package = CPackageWriter();
        m_package.Add(0x1A5C, 4600);
        ASSERT_TRUE(m_package.Write(m_packagePath));
        m_harness->OnWindowThread([&] {
            m_harness->view().QueueChooserAnswer(m_packagePath);
            m_harness->view().QueueBoxAnswer(EMessageBoxAnswer::Ok);  // the confirmation
            m_harness->view().QueueBoxAnswer(answer);                 // stop and close?
        });
        m_harness->Click();
        // Waits until at least 5 blocks are written, so the close request lands mid-transfer.
        ASSERT_TRUE(m_gamepad->WaitUntil(
            [](const CEmulatorSnapshot& s) { return s.stats.blocksWritten >= 5; },
            std::chrono::seconds(30)));
        bool closeNow = true;
        m_harness->OnWindowThread([&] { closeNow = m_harness->dialog().OnCloseRequest(); });
        // During a run the close request asks instead of closing.
        EXPECT_FALSE(closeNow);
        // Asked with No as the default, so that a stray Enter lets the update go on.
        EXPECT_TRUE(Contains(m_harness->Events(), "box:warning,yesno,default no:" + kCaption + ":" +
                                                      LoadText(kTextStopUpdateQuestion)));
        ASSERT_TRUE(m_harness->WaitForRunEnd());
        int closes = 0;
        m_harness->OnWindowThread([&] { closes = m_harness->view().closeRequests(); });
        if (answer == EMessageBoxAnswer::Cancel) {
            EXPECT_EQ(m_harness->dialog().LastRunOutcome(), ERunOutcome::Succeeded);
            EXPECT_EQ(closes, 0);
            // The gamepad is stopped, then the harness is dropped before the gamepad, so the next
            // round starts both afresh.
            m_gamepad->Stop();
            m_harness.reset();
            m_gamepad.reset();
        } else {
            EXPECT_EQ(m_harness->dialog().LastRunOutcome(), ERunOutcome::Stopped);
            EXPECT_EQ(closes, 1);
            EXPECT_EQ(CountCommand(CMD_FINISH), 0u);
        }
    }
}

// The run ends while "stop it and close?" is open: the question goes away before the run says
// how it ended, and the window closes as the user asked; nothing is stopped.
TEST_F(UpdateRun, StopQuestionGoesAwayWhenTheRunEnds) {
    // 2 ms per frame, so the 2300-byte transfer of 50 blocks is still running when the question is
    // asked.
    m_options.latencyMs = 2;
    StartGamepad();
    StartDialog();
    m_package.Add(0x1A5C, 2300);
    ASSERT_TRUE(m_package.Write(m_packagePath));
    CDialogHarness& harness = *m_harness;
    m_harness->OnWindowThread([&] {
        harness.view().QueueChooserAnswer(m_packagePath);
        harness.view().QueueBoxAnswer(EMessageBoxAnswer::Ok);  // the confirmation
        // The queued action keeps the question open by running the window's message loop in 10 ms
        // slices until the run is no longer active, then answers Cancel.
        harness.view().QueueBoxAction([&] {                    // stop and close?
            while (harness.dialog().IsRunActive()) {
                harness.view().RunLoopFor(10);  // the user leaves the question open
            }
            return EMessageBoxAnswer::Cancel;
        });
    });
    m_harness->Click();
    ASSERT_TRUE(
        m_gamepad->WaitUntil([](const CEmulatorSnapshot& s) { return s.stats.blocksWritten >= 5; },
                             std::chrono::seconds(30)));
    // Starts false, so true can only come from `OnCloseRequest`.
    bool closeNow = false;
    m_harness->OnWindowThread([&] { closeNow = harness.dialog().OnCloseRequest(); });
    EXPECT_TRUE(closeNow);
    EXPECT_EQ(harness.dialog().LastRunOutcome(), ERunOutcome::Succeeded);
    const auto all = harness.Events();
    // The question's "dismiss" event must come before the success box.
    const auto dismissed = std::find(all.begin(), all.end(), "dismiss");
    EXPECT_LT(dismissed, std::find(all.begin(), all.end(), kSuccessBox));
}

// With no run active, a close request closes at once, with no question asked.
TEST_F(UpdateRun, CloseWhileIdleClosesAtOnce) {
    StartGamepad();
    StartDialog();
    // Start-up identified the emulated gamepad on the window thread.
    EXPECT_EQ(m_harness->Title(), kCaption + " (GamePad V1.23  rev 5)");
    // The button is enabled once a gamepad has been identified at start-up.
    EXPECT_TRUE(m_harness->ButtonEnabled());
    bool closeNow = false;
    m_harness->OnWindowThread([&] { closeNow = m_harness->dialog().OnCloseRequest(); });
    EXPECT_TRUE(closeNow);
}

}  // namespace
