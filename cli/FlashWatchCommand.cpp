#include <chrono>
#include <utility>

#include "CliTexts.h"
#include "Commands.h"
#include "Formatting.h"
#include "GamepadFleet.h"
#include "GamepadList.h"
#include "Json.h"
#include "ReturnWait.h"
#include "device/DeviceWatcher.h"

namespace {

// How often the runs are looked at for their ends, and the bus for gamepads that arrived when
// the backend gives no hot-plug registration.
constexpr int kLookEveryMs = 250;

struct CWatchCounts {
    size_t updated = 0;
    size_t leftAlone = 0;
    size_t failed = 0;
    std::vector<COutcomeReport> failures;
};

using CClock = std::chrono::steady_clock;

// A gamepad updated here and told to restart: when it comes back within the wait, it is
// checked and reported once instead of being taken up again.
struct CAwaitedReturn {
    CReturnExpectation expected;
    std::string location;
    CClock::time_point deadline;
};

bool IsAwaited(const std::vector<CAwaitedReturn>& awaited, const CHidInterfaceInfo& info) {
    const CClock::time_point now = CClock::now();
    for (const CAwaitedReturn& entry : awaited) {
        if (now < entry.deadline && IsSameGamepad(entry.expected.listed, info)) {
            return true;
        }
    }
    return false;
}

// True when a run for this gamepad is still in hand: under way, or ended and not yet reported.
bool InHand(CGamepadFleet& fleet, const CHidInterfaceInfo& info) {
    for (const auto& unit : fleet.Units()) {
        if (unit->started && IsSameGamepad(unit->listing, info)) {
            return true;
        }
    }
    return false;
}

void ReportReturn(const CConsoleOutput& output, CGamepadFleet& fleet, const CAwaitedReturn& entry,
                  const CReturnCheck& check, CWatchCounts& counts) {
    const COutcomeReport outcome = ReturnOutcome(check, entry.expected.image);
    const std::string where = Printable(entry.location);
    // It counted as updated when its run ended; another version means it was not.
    if (!outcome.Succeeded()) {
        --counts.updated;
        ++counts.failed;
        counts.failures.push_back(outcome);
    }
    fleet.Progress().Say(
        DeviceLine(where, outcome.Succeeded() ? ReturnLine(check) : outcome.message));
    output.JsonLine(CJsonObject()
                        .Add("event", "gamepad")
                        .Add("action", outcome.Succeeded() ? "verified" : outcome.name)
                        .Add("device", entry.expected.listed.path)
                        .Add("location", entry.location)
                        .Add("version_new",
                             VersionText(entry.expected.image.version, entry.expected.image.beta))
                        .Merge(ReturnFields(check))
                        .Text());
}

// Checks the awaited gamepads that are back in update mode now; forgets those whose wait ran
// out (they left update mode, or stay away).
void CheckAwaited(CHidBackend& backend, const CConsoleOutput& output, CGamepadFleet& fleet,
                  std::vector<CAwaitedReturn>& awaited, CWatchCounts& counts) {
    if (awaited.empty()) {
        return;
    }
    const std::vector<CHidInterfaceInfo> present = UpdateModeInterfaces(backend);
    std::erase_if(awaited, [&](const CAwaitedReturn& entry) {
        if (CClock::now() >= entry.deadline) {
            return true;
        }
        for (const CHidInterfaceInfo& gamepad : present) {
            if (!IsSameGamepad(entry.expected.listed, gamepad)) {
                continue;
            }
            const CGamepadEntry identified = IdentifyAt(backend, gamepad);
            if (identified.identification.Succeeded()) {
                ReportReturn(output, fleet, entry,
                             JudgeReturn(identified.info, entry.expected.image), counts);
                return true;
            }
        }
        return false;
    });
}

// A run that ended without sending anything because there was nothing to send counts as left
// alone; anything else that is not a success counts as a failure.
bool LeftAlone(const CGamepadUnit& unit) {
    const std::string& name = unit.result.name;
    return unit.view->NotNewer() || name == "model_not_supported" || name == "no_image_for_model";
}

void Report(const CConsoleOutput& output, CGamepadFleet& fleet, const CGamepadUnit& unit,
            CWatchCounts& counts) {
    const CGamepadSession& session = *unit.session;
    const DeviceInfo& info = session.Info();
    const FirmwareHeader& image = session.Context().header;
    const std::string where = Printable(unit.location);
    std::string action;
    std::string line;
    if (unit.result.Succeeded()) {
        ++counts.updated;
        action = "updated";
        line = DeviceLine(where, CliText(kCliWatchUpdated,
                                         {{"model", ProductText(info.productId)},
                                          {"before", VersionText(info.version & 0xFFFF, info.beta)},
                                          {"after", VersionText(image.version, image.beta)}}));
    } else if (LeftAlone(unit)) {
        ++counts.leftAlone;
        action = "left_alone";
        const std::string why =
            unit.view->NotNewer()
                ? CliText(kCliWatchNotNewer,
                          {{"version", VersionText(info.version & 0xFFFF, info.beta)},
                           {"image", VersionText(image.version, image.beta)}})
                : unit.result.message;
        line = DeviceLine(where, CliText(kCliWatchLeftAlone, {{"why", why}}));
    } else {
        ++counts.failed;
        counts.failures.push_back(unit.result);
        action = "failed";
        line = DeviceLine(where, CliText(kCliWatchNotUpdated, {{"why", unit.result.message}}));
    }
    fleet.Progress().Say(line);
    output.JsonLine(CJsonObject()
                        .Add("event", "gamepad")
                        .Add("action", action)
                        .Merge(UnitJson(unit, true))
                        .Text());
}

}  // namespace

int RunFlashWatch(const CCliOptions& options, const CConsoleOutput& output) {
    CDeviceSession console(options, output);
    if (console.BackendOrNull() == nullptr) {
        std::vector<std::string> none;
        return Conclude(output, console.WaitForGamepads(none));
    }
    // Progress as lines: gamepads come and go, so no block of lines is drawn in place.
    CGamepadFleet fleet(console, options, output, false);
    const EConfirmPolicy policy =
        options.allowOlder ? EConfirmPolicy::AnyVersion : EConfirmPolicy::NewerOnly;
    output.Say(CliText(kCliWatchingToUpdate));
    CWatchCounts counts;
    std::vector<CAwaitedReturn> awaited;
    // Arrivals of a gamepad whose run was still in hand: judged once it has been reported.
    std::vector<CHidInterfaceInfo> heldBack;
    // Takes up each gamepad in update mode as it arrives; one that left and comes back arrives
    // again, and is updated again unless it is back from the restart of its own update here.
    const auto take = [&](const CHidInterfaceInfo& info) {
        if (info.vendorId != CHid::kVendorId || info.productId != CHid::kUpdateModeProductId ||
            console.Interrupted() || IsAwaited(awaited, info)) {
            return;
        }
        // Back from its restart before its run's end was seen: that run decides what it is.
        if (InHand(fleet, info)) {
            heldBack.push_back(info);
            return;
        }
        CGamepadUnit& unit = fleet.Add(info);
        if (!fleet.Start(unit, policy)) {
            Report(output, fleet, unit, counts);
        }
    };
    CDeviceWatcher watcher(console.Backend());
    const auto drain = [&] {
        for (CDeviceEvent event; watcher.NextEvent(event);) {
            if (event.kind == EHotplugEvent::Arrival) {
                take(event.device);
            }
        }
    };
    for (const CHidInterfaceInfo& info : watcher.Present()) {
        take(info);
    }
    // The backend's hot-plug registration wakes the loop; without one the bus is listed again
    // at every round.
    const CWaitable waitable = watcher.Waitable();
    if (waitable.IsValid()) {
        console.loop().Watch(waitable, drain);
    }
    while (!console.Interrupted() || fleet.AnyRunning()) {
        for (const CGamepadUnit* ended : fleet.Serve(kLookEveryMs)) {
            Report(output, fleet, *ended, counts);
            if (ended->result.Succeeded() && options.verifyWaitSeconds > 0) {
                const auto wait = std::chrono::duration_cast<CClock::duration>(
                    std::chrono::duration<double>(options.verifyWaitSeconds));
                awaited.push_back({{ended->listing, ended->session->Context().header},
                                   ended->location,
                                   CClock::now() + wait});
            }
        }
        fleet.DropEnded();
        for (const CHidInterfaceInfo& info : std::exchange(heldBack, {})) {
            take(info);
        }
        if (!console.Interrupted()) {
            CheckAwaited(console.Backend(), output, fleet, awaited, counts);
        }
        if (!waitable.IsValid()) {
            watcher.Poll();
            drain();
        }
    }
    if (waitable.IsValid()) {
        console.loop().Unwatch(waitable);
    }
    const std::string tally = CliText(kCliWatchTally, {{"updated", std::to_string(counts.updated)},
                                                       {"left", std::to_string(counts.leftAlone)},
                                                       {"failed", std::to_string(counts.failed)}});
    output.Say(CliText(kCliStoppedWatching, {{"tally", tally}}));
    std::vector<const COutcomeReport*> failures;
    for (const COutcomeReport& failure : counts.failures) {
        failures.push_back(&failure);
    }
    COutcomeReport report = WorstOf(failures);
    if (!report.Succeeded()) {
        report.message = Sentences(tally, CliText(kCliPlugInAgain));
    }
    return Conclude(output, report,
                    CJsonObject()
                        .Add("updated", int64_t(counts.updated))
                        .Add("left_alone", int64_t(counts.leftAlone))
                        .Add("not_updated", int64_t(counts.failed)));
}
