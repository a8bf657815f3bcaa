#include <functional>
#include <memory>
#include <utility>

#include "CliTexts.h"
#include "Commands.h"
#include "FleetLines.h"
#include "Formatting.h"
#include "Json.h"
#include "ReturnWait.h"
#include "app/HidServiceOnLoop.h"
#include "device/HidService.h"

namespace {

// How often the runs are looked at for their ends, and the bus for gamepads that arrived when
// the backend gives no hot-plug registration.
constexpr int kLookEveryMs = 250;

// --watch's lines: a line and a JSON event for each gamepad's end and for its return.
class CWatchLines : public CFleetLines {
public:
    using CFleetLines::CFleetLines;

    void OnEnded(const CFleetUnit& unit) override;
    // A gamepad that stays away (or a wait that was stopped) is not reported.
    void OnReturned(const CFleetUnit& unit) override;
};

void CWatchLines::OnEnded(const CFleetUnit& unit) {
    const DeviceInfo& info = unit.Identified();
    const FirmwareHeader& image = unit.Image();
    const std::string where = Printable(unit.location);
    std::string action;
    std::string line;
    if (unit.outcome.Succeeded()) {
        action = "updated";
        line = DeviceLine(where, CliText(kCliWatchUpdated,
                                         {{"model", ProductText(info.productId)},
                                          {"before", VersionText(info.version & 0xFFFF, info.beta)},
                                          {"after", VersionText(image.version, image.beta)}}));
    } else if (LeftAlone(unit.outcome)) {
        action = "left_alone";
        const std::string why =
            unit.outcome.kind == EGamepadOutcome::NotNewer
                ? CliText(kCliWatchNotNewer,
                          {{"version", VersionText(info.version & 0xFFFF, info.beta)},
                           {"image", VersionText(image.version, image.beta)}})
                : ReportOf(unit).message;
        line = DeviceLine(where, CliText(kCliWatchLeftAlone, {{"why", why}}));
    } else {
        action = "failed";
        line = DeviceLine(where, CliText(kCliWatchNotUpdated, {{"why", ReportOf(unit).message}}));
    }
    Progress().Say(line);
    m_output.JsonLine(CJsonObject()
                          .Add("event", "gamepad")
                          .Add("action", action)
                          .Merge(UnitJson(unit, true))
                          .Text());
}

void CWatchLines::OnReturned(const CFleetUnit& unit) {
    if (unit.returned.result == EReturn::NotBack) {
        return;
    }
    const COutcomeReport outcome = ReportOf(unit);
    const FirmwareHeader& image = unit.Image();
    Progress().Say(DeviceLine(Printable(unit.location),
                              outcome.Succeeded() ? ReturnLine(unit.returned) : outcome.message));
    m_output.JsonLine(CJsonObject()
                          .Add("event", "gamepad")
                          .Add("action", outcome.Succeeded() ? "verified" : outcome.name)
                          .Add("device", unit.listing.path)
                          .Add("location", unit.location)
                          .Add("version_new", VersionText(image.version, image.beta))
                          .Merge(ReturnFields(unit.returned))
                          .Text());
}

// The tally of every gamepad that arrived, each counted by its last outcome, and the result:
// the worst outcome of those not updated.
int Conclude(const CConsoleOutput& output, const CWatchLines& lines, const CGamepadFleet& fleet) {
    size_t updated = 0;
    size_t leftAlone = 0;
    std::vector<CGamepadOutcome> failures;
    for (const CGamepadTally& entry : fleet.Tally()) {
        if (entry.outcome.Succeeded()) {
            ++updated;
        } else if (LeftAlone(entry.outcome)) {
            ++leftAlone;
        } else {
            failures.push_back(entry.outcome);
        }
    }
    const std::string tally =
        CliText(kCliWatchTally, {{"updated", std::to_string(updated)},
                                 {"left", std::to_string(leftAlone)},
                                 {"failed", std::to_string(failures.size())}});
    output.Say(CliText(kCliStoppedWatching, {{"tally", tally}}));
    COutcomeReport report;
    if (const CGamepadOutcome worst = WorstOf(failures); !worst.Succeeded()) {
        report = {static_cast<int>(ClassOf(worst)), lines.NameOf(worst),
                  Sentences(tally, CliText(kCliPlugInAgain))};
    }
    return Conclude(output, report,
                    CJsonObject()
                        .Add("updated", int64_t(updated))
                        .Add("left_alone", int64_t(leftAlone))
                        .Add("not_updated", int64_t(failures.size())));
}

}  // namespace

// Hands each interface that arrives to `take`; a removal changes nothing for the watch.
class CArrivals final : public CHidObserver {
public:
    explicit CArrivals(std::function<void(const CHidInterfaceInfo&)> take)
        : m_take(std::move(take)) {}
    void Added(const CHidInterfaceInfo& info) override { m_take(info); }
    void Removed(const CHidInterfaceInfo& /*info*/) override {}

private:
    std::function<void(const CHidInterfaceInfo&)> m_take;
};

int RunFlashWatch(const CCliOptions& options, const CConsoleOutput& output) {
    CDeviceSession console(options, output);
    if (console.BackendOrNull() == nullptr) {
        std::vector<std::string> none;
        return Conclude(output, console.WaitForGamepads(none));
    }
    // Progress as lines: gamepads come and go, so no block of lines is drawn in place.
    CWatchLines lines(output, false, options.file);
    CConsoleFleet fleet(console, lines, options);
    fleet->AwaitEachReturn(options.verifyWaitSeconds);
    // Which versions are sent is the runs' request (RunRequestOf): newer ones only, unless
    // --allow-older.
    const EConfirmPolicy policy = EConfirmPolicy::AnyVersion;
    output.Say(CliText(kCliWatchingToUpdate));
    // Takes up each gamepad in update mode as it arrives; one that left and comes back arrives
    // again, and is updated again unless it is back from the restart of its own update here.
    const auto take = [&](const CHidInterfaceInfo& info) {
        if (!console.Interrupted()) {
            fleet->Offer(info, policy);
        }
    };
    CHidService service(console.Backend());
    for (const CHidInterfaceInfo& info : service.Present()) {
        take(info);
    }
    CArrivals arrivals(take);
    service.Subscribe(arrivals);
    {
        // The backend's hot-plug registration wakes the loop; without one the bus is listed
        // again at every round.
        CHidServiceOnLoop hooked(console.loop(), service);
        while (!console.Interrupted() || fleet->AnyRunning()) {
            fleet.Serve(kLookEveryMs);
            fleet->DropSettled();
            hooked.PollWithoutWaitable();
        }
    }
    service.Unsubscribe(arrivals);
    return Conclude(output, lines, *fleet);
}
