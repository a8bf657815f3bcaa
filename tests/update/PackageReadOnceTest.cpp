// The image is read whole from the package once, after the confirmation and before the begin:
// what is sent is what was confirmed, whatever happens to the file.
#include <unistd.h>

#include "UpdateFixture.h"

namespace {

class PackageReadOnce : public UpdateFixture {};

// Rewritten (other bytes, then cut short) while the blocks go out: the gamepad still receives
// the image that was read, whole, and the run succeeds.
TEST_F(PackageReadOnce, RewrittenDuringTheTransferTheConfirmedImageIsSent) {
    StartGamepad();
    StartDialog();
    const size_t ours = m_package.Add(0x1A5C, 46 * 200, 257, 0, 0x1000, 1);
    const std::vector<uint8_t> confirmed = m_package.Image(ours);
    m_harness->OnWindowThread([&] {
        m_harness->view().WhenProgressReaches(20, [&] {
            CPackageWriter other;
            other.Add(0x1A5C, 46 * 200, 257, 0, 0x1000, 9);
            ASSERT_TRUE(other.Write(m_packagePath));
            ASSERT_EQ(::truncate(m_packagePath.c_str(), 46 * 100), 0);
        });
    });
    RunUpdate(m_packagePath);
    EXPECT_EQ(m_harness->dialog().LastRunOutcome(), ERunOutcome::Succeeded);
    ExpectFlashHolds(ours);
    EXPECT_EQ(m_gamepad->Snapshot().version, 257);
}

// Written while the confirmation is open: the confirmation no longer describes the file, so
// the run refuses it and sends nothing.
TEST_F(PackageReadOnce, ChangedBetweenTheConfirmationAndTheReadIsRefused) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
    };
    const Case cases[] = {
        {"another version",
         [](const std::string& path) {
             CPackageWriter other;
             other.Add(0x1A5C, 400, 999, 0, 0x1000, 1);
             ASSERT_TRUE(other.Write(path));
         }},
        {"cut short", [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 100), 0); }},
    };
    StartGamepad();
    StartDialog();
    m_package.Add(0x1A5C, 400, 257);
    for (const Case& c : cases) {
        m_harness->OnWindowThread([&] {
            m_harness->view().QueueBoxAction([&] {
                c.change(m_packagePath);
                return EMessageBoxAnswer::Ok;
            });
        });
        RunUpdate(m_packagePath);
        EXPECT_EQ(m_harness->dialog().LastRunOutcome(), ERunOutcome::PackageChanged) << c.name;
        EXPECT_TRUE(Contains(RunEvents(), BoxEvent(kTextPackageChanged))) << c.name;
        EXPECT_EQ(CountCommand(CMD_BEGIN), 0u) << c.name;
    }
    EXPECT_EQ(m_gamepad->Snapshot().version, 123);
}

}  // namespace
