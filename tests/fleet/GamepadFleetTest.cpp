// A fleet of emulated gamepads on a virtual bus, served on this thread's loop: the plan, the
// runs side by side, the waits for the return, the stop, and each gamepad's last outcome.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BusGamepads.h"
#include "app/EventLoop.h"
#include "app/LoopOwnerThread.h"
#include "common/TempFolder.h"
#include "device/virtualbus/VirtualBusBackend.h"
#include "fleet/GamepadFleet.h"
#include "package/PackageWriter.h"

namespace {

// What the fleet told its front end, by gamepad (its index).
struct CEvents : CFleetObserver {
    // Everything reported for one gamepad, in report order. ended and returned count calls, so a
    // repeated call shows up as 2.
    struct CUnitEvents {
        std::vector<EUpdateStep> steps;
        std::vector<int> percents;
        int ended = 0;
        int returned = 0;
    };
    // Indexed by unit index and grown only in OnTakenUp, so an event for a unit never taken up
    // throws from at().
    std::vector<CUnitEvents> units;

    void OnTakenUp(const CFleetUnit& unit) override {
        // Each new unit must carry the next index, which keeps a unit's index equal to its
        // position here.
        EXPECT_EQ(unit.index, units.size()) << "taken up in order, once";
        units.emplace_back();
    }
    void OnStep(const CFleetUnit& unit, EUpdateStep step) override {
        units.at(unit.index).steps.push_back(step);
    }
    void OnProgress(const CFleetUnit& unit, int percent, uint32_t, uint32_t) override {
        units.at(unit.index).percents.push_back(percent);
    }
    void OnMessage(const CFleetUnit&, const std::string&) override {}
    void OnEnded(const CFleetUnit& unit) override { ++units.at(unit.index).ended; }
    void OnReturned(const CFleetUnit& unit) override { ++units.at(unit.index).returned; }
};

// Each test gets a fresh bus folder, a package with two images and a fleet over them. It plugs
// emulated gamepads into the folder and drives the fleet by serving its loop from the test thread.
class GamepadFleetTest : public ::testing::Test {
protected:
    // The fleet goes before the gamepads.
    ~GamepadFleetTest() override { m_fleet.reset(); }

    void SetUp() override {
        ::mkdir(m_busDir.c_str(), 0700);
        // The index of the 0x1A5C image is kept so FlashHoldsImage can compare flash against it;
        // the 0x1B61 record gives the package a second model.
        m_image = m_package.Add(0x1A5C, 46 * 120 + 7, 257, 0, 0x1000, 1);
        m_package.Add(0x1B61, 46 * 90 + 3, 310, 0, 0x2000, 2);
        ASSERT_TRUE(m_package.Write(m_packagePath));
        // Built only after the package file is written, from members declared before m_fleet.
        m_fleet = std::make_unique<CGamepadFleet>(m_bus, m_owner, m_events, m_packagePath, nullptr,
                                                  "fleet-test");
    }

    // Every gamepad starts at version 123 with a 50 ms restart pause. configure runs after these
    // defaults so a test can override them. The name doubles as the bus location that Listed
    // searches for.
    CGamepadEmulator& Plug(const std::string& name, uint16_t model,
                           const std::function<void(CEmulatorOptions&)>& configure = {}) {
        CEmulatorOptions options;
        options.name = name;
        options.modelProductId = model;
        options.version = 123;
        options.restartPauseMs = 50;
        if (configure) {
            configure(options);
        }
        return m_gamepads.Plug(options);
    }

    // Returns the bus entry whose location equals name. A missing one fails the test but returns
    // an empty info so the test carries on.
    CHidInterfaceInfo Listed(const std::string& name) {
        for (const CHidInterfaceInfo& info : m_bus.Enumerate()) {
            if (info.location == name) {
                return info;
            }
        }
        ADD_FAILURE() << name << " is not on the bus";
        return {};
    }

    // Serves the fleet until `done` or a minute has passed.
    template <typename Done>
    void ServeUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // done is tested before each Serve, so a condition already true serves nothing.
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            m_fleet->Serve(20);
        }
        // done is tested again after the loop, so this fails only when the deadline ended it.
        ASSERT_TRUE(done()) << "the fleet did not get there within a minute";
    }

    // True when flash reaches the image's end and holds its bytes from the start address onward;
    // flash outside that range is not compared.
    bool FlashHoldsImage(const CGamepadEmulator& gamepad) {
        const FirmwareHeader& h = m_package.Header(m_image);
        const std::vector<uint8_t> flash = gamepad.Flash();
        const std::vector<uint8_t> image = m_package.Image(m_image);
        return flash.size() >= h.startAddress + h.imageSize &&
               std::equal(image.begin(), image.end(), flash.begin() + h.startAddress);
    }

    // Members are built in declaration order: the temporary folder and its paths first, then the
    // gamepads and bus backend that use the bus folder. The loop is built before the thread that
    // owns it.
    CTempFolder m_dir;
    std::string m_busDir = m_dir.File("bus");
    std::string m_packagePath = m_dir.File("firmware.dat");
    CPackageWriter m_package;
    size_t m_image = 0;
    CBusGamepads m_gamepads{m_busDir};
    CEventLoop m_loop;
    CLoopOwnerThread m_owner{m_loop};
    CVirtualBusBackend m_bus{m_busDir};
    CEvents m_events;
    std::unique_ptr<CGamepadFleet> m_fleet;
};

// Plan reports a skip at once for each gamepad that cannot be updated, and only "a" is planned,
// started and updated. WorstOf then picks NoImageForModel, a package problem, over
// ModelNotSupported and NotAnswering.
TEST_F(GamepadFleetTest, PlansSkipsWhatCannotBeUpdatedAndUpdatesTheRest) {
    CGamepadEmulator& a = Plug("a", 0x1A5C);
    Plug("c", 0x1A52);  // supported, but the package has no image for it
    Plug("u", 0x1E00);  // no model this updater supports
    Plug("s", 0x1A5C, [](CEmulatorOptions& o) { o.faults.noIdentify = true; });
    const std::pair<const char*, CGamepadOutcome> plan[] = {
        {"a", {}},
        {"c", {EGamepadOutcome::NoImageForModel}},
        {"u", {EGamepadOutcome::ModelNotSupported}},
        {"s", {EGamepadOutcome::NotAnswering}},
    };
    // An empty outcome from Plan means the gamepad was planned, not skipped.
    for (const auto& [name, skipped] : plan) {
        EXPECT_EQ(m_fleet->Plan(Listed(name)).skipped, skipped) << name;
    }
    ASSERT_EQ(m_fleet->PlannedCount(), 1u);
    m_fleet->StartPlanned();
    ServeUntil([&] { return !m_fleet->AnyRunning(); });

    std::vector<CGamepadOutcome> outcomes;
    for (const auto& unit : m_fleet->Units()) {
        outcomes.push_back(unit->Final());
        // Units follow the order they were taken up, so index 0 is "a".
        EXPECT_EQ(unit->started, unit->index == 0) << "only the planned one is sent anything";
    }
    EXPECT_TRUE(outcomes[0].Succeeded());
    EXPECT_TRUE(FlashHoldsImage(a));
    EXPECT_EQ(WorstOf(outcomes), CGamepadOutcome{EGamepadOutcome::NoImageForModel});
    const CEvents::CUnitEvents& shown = m_events.units[0];
    EXPECT_EQ(shown.ended, 1);
    EXPECT_EQ(shown.steps, (std::vector<EUpdateStep>{EUpdateStep::Erase, EUpdateStep::Restart}));
    ASSERT_FALSE(shown.percents.empty());
    EXPECT_EQ(shown.percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(shown.percents.begin(), shown.percents.end()));
    // Together with the sort check, at most one report for each value from 0 to 100.
    EXPECT_LE(shown.percents.size(), 101u) << "a position already shown is not shown again";
    // units[1] is "c", skipped at planning.
    EXPECT_EQ(m_events.units[1].ended, 0) << "a skipped gamepad has no run to end";
}

// Three gamepads each restart into a different mode, and AwaitReturns reports all 3 as awaited.
// The second ServeUntil waits until none is awaited any more. "n" comes back in normal mode, is
// never found again, and keeps its Updated outcome.
TEST_F(GamepadFleetTest, ChecksEachUpdatedGamepadWhenItComesBack) {
    // name, where it restarts into, how it is found back, its outcome then
    struct CCase {
        const char* name;
        ERestartInto into;
        EReturn returned;
        EGamepadOutcome outcome;
    };
    const CCase cases[] = {
        {"v", ERestartInto::UpdateMode, EReturn::Verified, EGamepadOutcome::Updated},
        {"o", ERestartInto::UpdateModeOldVersion, EReturn::OtherVersion,
         EGamepadOutcome::OtherVersion},
        {"n", ERestartInto::NormalMode, EReturn::NotBack, EGamepadOutcome::Updated},
    };
    for (const CCase& c : cases) {
        Plug(c.name, 0x1A5C, [&c](CEmulatorOptions& o) { o.restartInto = c.into; });
        m_fleet->Plan(Listed(c.name));
    }
    m_fleet->StartPlanned();
    ServeUntil([&] { return !m_fleet->AnyRunning(); });
    EXPECT_EQ(m_fleet->AwaitReturns(1.5), 3u);
    ServeUntil([&] { return !m_fleet->AnyAwaited(); });
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // &c - cases is the row number, which equals the unit index because gamepads were planned
        // in table order.
        const CFleetUnit& unit = *m_fleet->Units()[size_t(&c - cases)];
        EXPECT_EQ(unit.returned.result, c.returned);
        EXPECT_EQ(unit.outcome.kind, c.outcome);
        EXPECT_EQ(m_events.units[unit.index].returned, 1);
    }
    EXPECT_EQ(WorstOf({m_fleet->Units()[0]->Final(), m_fleet->Units()[1]->Final()}).kind,
              EGamepadOutcome::OtherVersion);
}

// One gamepad at the same location is offered three times. The tally keeps a single entry for it:
// a failed transfer, then a success, then a refusal that leaves the success standing.
TEST_F(GamepadFleetTest, CountsEachGamepadByItsLastOutcome) {
    // Set before any offer so each updated gamepad is checked when it comes back.
    m_fleet->AwaitEachReturn(5);
    m_fleet->SetRunRequest({false, false});  // newer images only, as --watch sends them
    // The gamepad leaves the bus after 20 blocks, cutting the transfer short.
    Plug("a", 0x1A5C, [](CEmulatorOptions& o) { o.faults.leaveAfterBlocks = 20; });
    ASSERT_NE(m_fleet->Offer(Listed("a"), EConfirmPolicy::AnyVersion), nullptr);
    ServeUntil([&] { return !m_fleet->AnyRunning(); });
    ASSERT_EQ(m_fleet->Tally().size(), 1u);
    EXPECT_EQ(m_fleet->Tally()[0].outcome,
              (CGamepadOutcome{EGamepadOutcome::RunEnded, ERunOutcome::TransferFailed}));
    // Dropping settled units lets the same location be offered again, while the tally keeps its
    // entry.
    m_fleet->DropSettled();

    // Plugged in again at the same place: updated this time, and checked when back.
    CGamepadEmulator& again = Plug("a", 0x1A5C);
    ASSERT_NE(m_fleet->Offer(Listed("a"), EConfirmPolicy::AnyVersion), nullptr);
    // Waits for the run to end and for the return check to finish.
    ServeUntil([&] { return !m_fleet->AnyRunning() && !m_fleet->AnyAwaited(); });
    EXPECT_TRUE(FlashHoldsImage(again));
    ASSERT_EQ(m_fleet->Tally().size(), 1u);
    EXPECT_TRUE(m_fleet->Tally()[0].outcome.Succeeded());
    EXPECT_EQ(m_fleet->Units().back()->returned.result, EReturn::Verified);
    m_fleet->DropSettled();

    // Back once more, now with the image: left alone, and still counted as updated.
    ASSERT_NE(m_fleet->Offer(Listed("a"), EConfirmPolicy::AnyVersion), nullptr);
    ServeUntil([&] { return !m_fleet->AnyRunning(); });
    // Flash already holds the image, so the run is refused as AlreadyCurrent. The tally still
    // counts the earlier success, so this refusal does not replace it.
    EXPECT_EQ(m_fleet->Units().back()->outcome,
              (CGamepadOutcome{EGamepadOutcome::NotNewer, ERunOutcome::AlreadyCurrent}));
    ASSERT_EQ(m_fleet->Tally().size(), 1u);
    EXPECT_TRUE(m_fleet->Tally()[0].outcome.Succeeded());
}

TEST_F(GamepadFleetTest, AStopEndsEveryRunBeforeItsNextBlock) {
    for (const char* name : {"a", "b"}) {
        // A 3 ms reply latency slows each block, so both runs are still mid-transfer once each has
        // shown some progress.
        Plug(name, 0x1A5C, [](CEmulatorOptions& o) { o.latencyMs = 3; });
        m_fleet->Plan(Listed(name));
    }
    m_fleet->StartPlanned();
    ServeUntil(
        [&] { return !m_events.units[0].percents.empty() && !m_events.units[1].percents.empty(); });
    m_fleet->Stop();
    // Once stopping, Offer takes nothing up and returns null.
    EXPECT_EQ(m_fleet->Offer(Listed("a"), EConfirmPolicy::AnyVersion), nullptr)
        << "a stopping fleet takes nothing up";
    ServeUntil([&] { return !m_fleet->AnyRunning(); });
    for (const auto& unit : m_fleet->Units()) {
        EXPECT_EQ(unit->outcome,
                  (CGamepadOutcome{EGamepadOutcome::RunEnded, ERunOutcome::Stopped}));
        // A stopped run counts as one worth retrying.
        EXPECT_TRUE(NeedsAnotherTry(unit->outcome));
    }
}

}  // namespace
