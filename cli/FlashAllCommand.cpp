#include <algorithm>

#include "CliTexts.h"
#include "Commands.h"
#include "Console.h"
#include "FleetLines.h"
#include "Formatting.h"
#include "Json.h"
#include "ReturnWait.h"
#include "StopSignals.h"
#include "update/TextTable.h"

namespace {

// How long a round of serving the fleet lasts at most: a run's end is seen within it.
constexpr int kServeMs = 25;

// --all's lines: each gamepad's end on its line, then how each updated one came back.
class CAllLines : public CFleetLines {
public:
    using CFleetLines::CFleetLines;

    void OnEnded(const CFleetUnit& unit) override { ShowEnd(unit); }
    // One that came back with another version is named in the summary.
    void OnReturned(const CFleetUnit& unit) override {
        if (unit.outcome.Succeeded()) {
            m_output.Say(DeviceLine(Printable(unit.location), ReturnLine(unit.returned)));
        }
    }
};

// The table the user confirms: where each gamepad is, its model, its version and the new one,
// and the gamepads that receive nothing, with the reason. Each column is as wide as its heading
// in the user's language, the locations as wide as the longest.
void ShowPlan(const CConsoleOutput& output, const CAllLines& lines, const CGamepadFleet& fleet) {
    const std::vector<std::string> headings = CliWords(kCliPlanHeadings, 4);
    std::vector<std::string> plan;
    size_t width = std::max<size_t>(8, DisplayWidth(headings[0]));
    for (const auto& unit : fleet.Units()) {
        width = std::max(width, DisplayWidth(Printable(unit->location)));
        plan.push_back(lines.UnitJson(*unit, false).Text());
    }
    const size_t model = std::max<size_t>(6, DisplayWidth(headings[1]));
    const size_t current = std::max<size_t>(7, DisplayWidth(headings[2]));
    output.JsonLine(CJsonObject().Add("event", "plan").Raw("gamepads", JsonArray(plan)).Text());
    output.Say(CliText(kCliGamepadsInUpdateMode));
    output.Say("  " + PaddedTo(headings[0], width) + "  " + PaddedTo(headings[1], model) + "  " +
               PaddedTo(headings[2], current) + "  " + headings[3]);
    for (const auto& unit : fleet.Units()) {
        const DeviceInfo& info = unit->listed;
        std::string line = "  " + PaddedTo(Printable(unit->location), width) + "  ";
        line += PaddedTo(info.productId != 0 ? ProductText(info.productId) : "?", model) + "  ";
        line += PaddedTo(info.productId != 0 ? VersionText(info.version & 0xFFFF, info.beta) : "?",
                         current) +
                "  ";
        line += unit->hasImage ? VersionText(unit->image.version, unit->image.beta) : "-";
        if (!unit->skipped.Succeeded()) {
            line += "  " + CliText(kCliSkipped, {{"why", lines.ReportOf(*unit).message}});
        } else if (unit->imageAge != EImageAge::Newer) {
            line += "  " + LoadText(unit->imageAge == EImageAge::Same ? kTextSameFirmwareLine
                                                                      : kTextOlderFirmwareLine);
        }
        output.Say(line);
    }
}

bool Confirm(const CConsoleOutput& output, const CCliOptions& options, size_t count) {
    if (options.yes) {
        return true;
    }
    const std::atomic<bool>& interrupted = CStopSignals::QuestionInterrupted();
    return output.AskYes(count == 1
                             ? CliText(kCliUpdateOneNow)
                             : CliText(kCliUpdateManyNow, {{"count", std::to_string(count)}}),
                         interrupted);
}

// Each gamepad's end in a line, then which need another try; one result for all: the worst
// outcome's, the highest exit code.
int Summarise(const CConsoleOutput& output, const CAllLines& lines, const CGamepadFleet& fleet) {
    std::vector<std::string> entries;
    std::vector<CGamepadOutcome> outcomes;
    std::vector<std::string> retry;
    size_t updated = 0;
    for (const auto& unit : fleet.Units()) {
        const CGamepadOutcome& outcome = unit->Final();
        outcomes.push_back(outcome);
        entries.push_back(lines.UnitJson(*unit, true).Text());
        const std::string where = Printable(unit->location);
        if (outcome.Succeeded()) {
            ++updated;
            continue;
        }
        if (unit->started || unit->ended) {  // the skipped ones are in the table already
            output.Say(DeviceLine(where, lines.ReportOf(*unit).message));
        }
        if (NeedsAnotherTry(outcome)) {
            retry.push_back(where);
        }
    }
    const size_t total = fleet.Units().size();
    const CGamepadOutcome worst = WorstOf(outcomes);
    if (worst.Succeeded()) {
        output.Say(CliText(kCliAllUpdated, {{"count", std::to_string(total)}}));
        return Conclude(output, {}, CJsonObject().Raw("gamepads", JsonArray(entries)));
    }
    const auto decides = std::find(outcomes.begin(), outcomes.end(), worst);
    COutcomeReport report = lines.ReportOf(*fleet.Units()[size_t(decides - outcomes.begin())]);
    std::string message = CliText(
        kCliSomeUpdated, {{"updated", std::to_string(updated)}, {"total", std::to_string(total)}});
    if (!retry.empty()) {
        std::string gamepads;
        for (const std::string& where : retry) {
            gamepads = ListWith(gamepads, where);
        }
        message = Sentences(message, CliText(kCliNeedsAnotherTry, {{"gamepads", gamepads}}));
    }
    report.message = message;
    return Conclude(output, report, CJsonObject().Raw("gamepads", JsonArray(entries)));
}

}  // namespace

int RunFlashAll(const CCliOptions& options, const CConsoleOutput& output) {
    CDeviceSession console(options, output);
    std::vector<CHidInterfaceInfo> gamepads;
    if (const COutcomeReport waited = console.WaitForGamepads(gamepads); !waited.Succeeded()) {
        return Conclude(output, waited);
    }
    CAllLines lines(output, TerminalMovesCursor(), options.file);
    CConsoleFleet fleet(console, lines, options);
    for (const CHidInterfaceInfo& info : gamepads) {
        fleet->Plan(info);
    }
    ShowPlan(output, lines, *fleet);
    const size_t count = fleet->PlannedCount();
    if (count == 0) {
        output.Say(CliText(kCliNoneCanBeUpdated));
        return Summarise(output, lines, *fleet);
    }
    if (!Confirm(output, options, count) || console.Interrupted()) {
        return Conclude(output, {kExitCancelled, "cancelled", CliText(kCliNotConfirmedAll)});
    }
    output.Say(CliText(kCliUpdatingAll));
    output.TransferBegins();
    fleet->StartPlanned();
    while (fleet->AnyRunning()) {
        fleet.Serve(kServeMs);
    }
    lines.Progress().Finish();
    if (fleet->AwaitReturns(options.verifyWaitSeconds) > 0) {
        output.Say(
            CliText(kCliWaitingForAll, {{"seconds", SecondsText(options.verifyWaitSeconds)}}));
        while (fleet->AnyAwaited()) {
            fleet.Serve(kServeMs);
        }
    }
    return Summarise(output, lines, *fleet);
}
