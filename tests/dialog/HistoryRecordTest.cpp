// What the window's run writes into the update history: the package it records is the one
// whose bytes were sent, whatever is put at the path meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "DialogHarness.h"
#include "common/Sha256.h"
#include "common/TempFolder.h"
#include "emulator/InProcessGamepad.h"
#include "history/HistoryStore.h"
#include "package/PackageWriter.h"

namespace {

std::string Sha256Of(const std::vector<uint8_t>& bytes) {
    CSha256 hash;
    hash.Update(bytes.data(), bytes.size());
    return CSha256::Hex(hash.Final());
}

// A downloader renames a new package over the path while the confirmation is open: the image
// comes from the file that was confirmed, and so does the recorded digest.
TEST(HistoryRecord, TheDigestIsOfThePackageSentNotOfWhatIsNowAtThePath) {
    CTempFolder dir;
    const std::string package = dir.File("firmware.dat");
    CPackageWriter sent;
    sent.Add(0x1A5C, 500, 257);
    ASSERT_TRUE(sent.Write(package));
    CPackageWriter other;
    other.Add(0x1A5C, 700, 258);
    ASSERT_TRUE(other.Write(dir.File("next.dat")));

    CHistoryStore store(dir.File("history"));
    const std::unique_ptr<CInProcessGamepad> gamepad = MakeInProcessGamepad({});
    ASSERT_TRUE(gamepad);
    CDialogHarness harness(gamepad->Backend());
    harness.OnWindowThread([&] { harness.dialog().UseHistory(store, "kestrix-update"); });
    harness.Init();
    harness.view().QueueChooserAnswer(package);
    harness.view().QueueBoxAction([&] {
        // Windows keeps an open package from being replaced: there the rename fails.
        std::error_code refused;
        std::filesystem::rename(dir.File("next.dat"), package, refused);
        return EMessageBoxAnswer::Ok;
    });
    harness.Click();
    ASSERT_TRUE(harness.WaitForRunEnd());
    ASSERT_EQ(harness.dialog().LastRunOutcome(), ERunOutcome::Succeeded);

    const std::vector<CHistoryRun> runs = store.ReadRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(JsonText(runs[0].begin, "package_sha256"), Sha256Of(sent.Bytes()));
    EXPECT_EQ(JsonInteger(runs[0].begin, "package_size"),
              static_cast<int64_t>(sent.Bytes().size()));
    gamepad->Stop();
    const std::vector<uint8_t> flash = gamepad->Flash();
    const std::vector<uint8_t> image = sent.Image(0);
    ASSERT_GE(flash.size(), 0x1000 + image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin() + 0x1000));
}

// flash --again names the digest the package must still have: checked in the pass that reads
// the image, so that a file renamed over the path after the command's own check is refused.
TEST(HistoryRecord, ARequiredDigestRefusesAnotherPackageBeforeAnythingIsSent) {
    CTempFolder dir;
    const std::string package = dir.File("firmware.dat");
    CPackageWriter writer;
    writer.Add(0x1A5C, 500, 257);
    ASSERT_TRUE(writer.Write(package));
    struct Case {
        const char* what;
        std::string required;
        ERunOutcome outcome;
        size_t runs;  // recorded: a refused package sends nothing and records nothing
    };
    const Case cases[] = {
        {"the recorded package", Sha256Of(writer.Bytes()), ERunOutcome::Succeeded, 1},
        {"another package", std::string(64, 'e'), ERunOutcome::PackageChanged, 0},
    };
    for (const Case& c : cases) {
        CHistoryStore store(dir.File(std::string("history-") + c.what));
        const std::unique_ptr<CInProcessGamepad> gamepad = MakeInProcessGamepad({});
        ASSERT_TRUE(gamepad);
        CDialogHarness harness(gamepad->Backend());
        harness.OnWindowThread([&] {
            harness.dialog().UseHistory(store, "kestrix-flash");
            harness.dialog().RequirePackageDigest(c.required);
        });
        harness.Init();
        harness.view().QueueChooserAnswer(package);
        harness.Click();
        ASSERT_TRUE(harness.WaitForRunEnd()) << c.what;
        EXPECT_EQ(harness.dialog().LastRunOutcome(), c.outcome) << c.what;
        EXPECT_EQ(store.ReadRuns().size(), c.runs) << c.what;
        gamepad->Stop();
    }
}

}  // namespace
