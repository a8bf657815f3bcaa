// Gamepads updated side by side in one process, one session each: each gets the image for its
// own model, byte for byte, and what happens to one leaves the other alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "RecordingView.h"
#include "app/EventLoop.h"
#include "common/TempFolder.h"
#include "device/virtualbus/VirtualBusBackend.h"
#include "emulator/GamepadEmulator.h"
#include "package/PackageWriter.h"
#include "update/GamepadSession.h"

namespace {

// One run of the second gamepad, b: the faults it is started with, the outcome its session must
// end with, and whether its flash must hold its record afterwards.
struct SecondGamepadCase {
    const char* name;
    CFaultOptions faults;
    ERunOutcome outcome;
    bool flashed;
};

// Lets gtest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const SecondGamepadCase& c, std::ostream* out) {
    *out << c.name;
}

// The case using this is named unplugged_mid_run and expects TransferFailed with b's image not in
// place.
CFaultOptions LeavesAfter(int64_t blocks) {
    CFaultOptions faults;
    faults.leaveAfterBlocks = blocks;
    return faults;
}

// The case using this expects NotIdentified and no image written.
CFaultOptions Silent() {
    CFaultOptions faults;
    faults.noIdentify = true;
    return faults;
}

class SessionsSideBySide : public ::testing::TestWithParam<SecondGamepadCase> {
protected:
    // Returns the path so that it can initialise m_busDir in place; the mkdir result is not
    // checked.
    static std::string MakeFolder(const std::string& path) {
        ::mkdir(path.c_str(), 0700);
        return path;
    }

    // Sessions are destroyed first, while their emulators still run; then each emulator is
    // stopped.
    ~SessionsSideBySide() override {
        m_sessions.clear();
        for (auto& gamepad : m_gamepads) {
            gamepad->Stop();
        }
    }

    // Every emulator shares the bus folder, so one Enumerate sees them all; a failed start is
    // reported but the reference is still returned.
    CGamepadEmulator& Plug(const std::string& name, uint16_t model, uint16_t version,
                           const CFaultOptions& faults = {}) {
        CEmulatorOptions options;
        options.busDirectory = m_busDir;
        options.name = name;
        options.modelProductId = model;
        options.version = version;
        options.faults = faults;
        m_gamepads.push_back(std::make_unique<CGamepadEmulator>(options));
        std::string error;
        EXPECT_TRUE(m_gamepads.back()->Start(&error)) << error;
        return *m_gamepads.back();
    }

    // One session and one view per gamepad on the bus, all views on this thread's loop; every
    // run is started before any has ended, and the loop serves them until all have.
    void RunAll() {
        // Written only now, after the test has added its records, so the file holds all of them.
        ASSERT_TRUE(m_package.Write(m_packagePath));
        // One session per enumerated interface; the test reads m_sessions[0] as a's session and
        // m_sessions[1] as b's.
        for (const CHidInterfaceInfo& info : m_bus.Enumerate()) {
            m_views.push_back(std::make_unique<CRecordingView>(m_loop));
            // The chooser's answer is queued in advance, so no run stops to wait for a file
            // choice.
            m_views.back()->QueueChooserAnswer(m_packagePath);
            m_sessions.push_back(
                std::make_unique<CGamepadSession>(m_bus, info.path, *m_views.back()));
        }
        for (auto& session : m_sessions) {
            ASSERT_TRUE(session->Start());
        }
        // The loop serves the views in 20 ms slices until no session runs or 60 s pass; Wait then
        // joins each run either way.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const auto running = [&] {
            for (auto& session : m_sessions) {
                if (session->IsRunning()) {
                    return true;
                }
            }
            return false;
        };
        while (running() && std::chrono::steady_clock::now() < deadline) {
            m_loop.RunFor(20);
        }
        for (auto& session : m_sessions) {
            session->Wait();
        }
    }

    // True when the flash reaches past the record's range and holds its bytes from the start
    // address on; a header with start 0x1000 and size 0x100 needs at least 0x1100 bytes of flash.
    bool FlashHolds(const CGamepadEmulator& gamepad, size_t record) {
        const FirmwareHeader& h = m_package.Header(record);
        const std::vector<uint8_t> flash = gamepad.Flash();
        const std::vector<uint8_t> image = m_package.Image(record);
        return flash.size() >= h.startAddress + h.imageSize &&
               std::equal(image.begin(), image.end(), flash.begin() + h.startAddress);
    }

    // Declaration order matters: m_busDir needs m_dir, and m_bus needs m_busDir.
    CTempFolder m_dir;
    std::string m_busDir = MakeFolder(m_dir.File("bus"));
    std::string m_packagePath = m_dir.File("firmware.dat");
    CPackageWriter m_package;
    std::vector<std::unique_ptr<CGamepadEmulator>> m_gamepads;
    CEventLoop m_loop;
    CVirtualBusBackend m_bus{m_busDir};
    std::vector<std::unique_ptr<CRecordingView>> m_views;
    std::vector<std::unique_ptr<CGamepadSession>> m_sessions;
};

TEST_P(SessionsSideBySide, EachGetsItsOwnImageAndTheOtherIsUnaffected) {
    const SecondGamepadCase& c = GetParam();
    const size_t forA = m_package.Add(0x1A5C, 46 * 150 + 7, 257, 0, 0x1000, 1);
    const size_t forB = m_package.Add(0x1B61, 46 * 120 + 3, 310, 2, 0x2000, 2);
    CGamepadEmulator& a = Plug("a", 0x1A5C, 123);
    CGamepadEmulator& b = Plug("b", 0x1B61, 150, c.faults);
    RunAll();
    ASSERT_EQ(m_sessions.size(), 2u);
    // a must succeed and hold its own image whatever happens to b.
    EXPECT_EQ(m_sessions[0]->Outcome(), ERunOutcome::Succeeded);
    EXPECT_TRUE(FlashHolds(a, forA));
    EXPECT_EQ(a.Snapshot().version, 257);
    EXPECT_EQ(m_sessions[1]->Outcome(), c.outcome);
    EXPECT_EQ(FlashHolds(b, forB), c.flashed);
    // What each run confirmed is its own gamepad's image against its own version.
    EXPECT_EQ(m_sessions[0]->Context().header.productId, 0x1A5C);
    // b's reported version is checked only when its run succeeded.
    if (c.outcome == ERunOutcome::Succeeded) {
        EXPECT_EQ(m_sessions[1]->Context().header.productId, 0x1B61);
        EXPECT_EQ(m_sessions[1]->Info().version, 150u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    SecondGamepad, SessionsSideBySide,
    ::testing::Values(SecondGamepadCase{"healthy", {}, ERunOutcome::Succeeded, true},
                      SecondGamepadCase{"unplugged_mid_run", LeavesAfter(40),
                                        ERunOutcome::TransferFailed, false},
                      SecondGamepadCase{"silent", Silent(), ERunOutcome::NotIdentified, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A gamepad that another program updates is refused at the start of its session, with nothing
// sent to it, while a session for it that has not started holds no claim that blocks others.
TEST_F(SessionsSideBySide, AClaimedGamepadIsRefusedBeforeAnythingIsSent) {
    Plug("a", 0x1A5C, 123);
    CRecordingView view(m_loop);
    const std::string path = m_bus.Enumerate().front().path;
    // Identified but not started: it must hold no claim, or the exclusive open below would fail.
    CGamepadSession idle(m_bus, path, view);
    ASSERT_TRUE(idle.Identify());
    CHid other(m_bus);
    other.SkipNotificationRegistration();
    ASSERT_EQ(other.FindDevice(), 1);
    ASSERT_EQ(other.OpenDevice(EHidAccess::Exclusive), 1);
    CGamepadSession refused(m_bus, path, view);
    EXPECT_FALSE(refused.Start());
    EXPECT_EQ(refused.Outcome(), ERunOutcome::GamepadBusy);
    // Refused before anything reached the gamepad.
    EXPECT_EQ(m_gamepads.front()->Snapshot().session.bytesWritten, 0u);
}

}  // namespace
