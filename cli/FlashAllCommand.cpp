#include <algorithm>

#include "CliTexts.h"
#include "Commands.h"
#include "Console.h"
#include "Formatting.h"
#include "GamepadFleet.h"
#include "Json.h"
#include "ReturnWait.h"
#include "StopSignals.h"

namespace {

// The table the user confirms: where each gamepad is, its model, its version and the new one,
// and the gamepads that receive nothing, with the reason. Each column is as wide as its heading
// in the user's language, the locations as wide as the longest.
void ShowPlan(const CConsoleOutput& output, CGamepadFleet& fleet) {
    const std::vector<std::string> headings = CliWords(kCliPlanHeadings, 4);
    std::vector<std::string> plan;
    size_t width = std::max<size_t>(8, DisplayWidth(headings[0]));
    for (const auto& unit : fleet.Units()) {
        width = std::max(width, DisplayWidth(Printable(unit->location)));
        plan.push_back(UnitJson(*unit, false).Text());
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
            line += "  " + CliText(kCliSkipped, {{"why", unit->skipped.message}});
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

// Waits for the updated gamepads to come back from their restarts, side by side, and checks
// the version each reports: one that came back with another has failed after all.
void CheckReturns(CDeviceSession& console, const CCliOptions& options, const CConsoleOutput& output,
                  CGamepadFleet& fleet) {
    std::vector<CGamepadUnit*> updated;
    std::vector<CReturnExpectation> expected;
    for (const auto& unit : fleet.Units()) {
        if (unit->started && unit->result.Succeeded()) {
            updated.push_back(unit.get());
            expected.push_back({unit->listing, unit->session->Context().header});
        }
    }
    if (expected.empty() || options.verifyWaitSeconds <= 0) {
        return;
    }
    output.Say(CliText(kCliWaitingForAll, {{"seconds", SecondsText(options.verifyWaitSeconds)}}));
    const std::vector<CReturnCheck> checks =
        WaitForReturn(console, expected, options.verifyWaitSeconds);
    for (size_t i = 0; i < updated.size(); ++i) {
        CGamepadUnit& unit = *updated[i];
        unit.returned = checks[i];
        RecordReturn(console.History(), unit.recorder.get(), checks[i]);
        const COutcomeReport outcome = ReturnOutcome(checks[i], expected[i].image);
        if (outcome.Succeeded()) {
            output.Say(DeviceLine(Printable(unit.location), ReturnLine(checks[i])));
        } else {
            unit.result = outcome;  // the summary names it
        }
    }
}

// Each gamepad's end in a line, then which need another try; one result for all.
int Summarise(const CConsoleOutput& output, CGamepadFleet& fleet) {
    std::vector<std::string> entries;
    std::vector<const COutcomeReport*> outcomes;
    std::vector<std::string> retry;
    size_t updated = 0;
    for (const auto& unit : fleet.Units()) {
        const COutcomeReport& outcome = unit->started || unit->ended ? unit->result : unit->skipped;
        outcomes.push_back(&outcome);
        entries.push_back(UnitJson(*unit, true).Text());
        const std::string where = Printable(unit->location);
        if (outcome.Succeeded()) {
            ++updated;
            continue;
        }
        if (unit->started) {  // the skipped ones are in the table already
            output.Say(DeviceLine(where, outcome.message));
        }
        if (NeedsAnotherTry(outcome)) {
            retry.push_back(where);
        }
    }
    const size_t total = fleet.Units().size();
    COutcomeReport report = WorstOf(outcomes);
    if (!report.Succeeded()) {
        std::string message = CliText(kCliSomeUpdated, {{"updated", std::to_string(updated)},
                                                        {"total", std::to_string(total)}});
        if (!retry.empty()) {
            std::string gamepads;
            for (const std::string& where : retry) {
                gamepads = ListWith(gamepads, where);
            }
            message = Sentences(message, CliText(kCliNeedsAnotherTry, {{"gamepads", gamepads}}));
        }
        report.message = message;
    } else {
        output.Say(CliText(kCliAllUpdated, {{"count", std::to_string(total)}}));
    }
    return Conclude(output, report, CJsonObject().Raw("gamepads", JsonArray(entries)));
}

}  // namespace

int RunFlashAll(const CCliOptions& options, const CConsoleOutput& output) {
    CDeviceSession console(options, output);
    std::vector<CHidInterfaceInfo> gamepads;
    if (const COutcomeReport waited = console.WaitForGamepads(gamepads); !waited.Succeeded()) {
        return Conclude(output, waited);
    }
    CGamepadFleet fleet(console, options, output, TerminalMovesCursor());
    for (const CHidInterfaceInfo& info : gamepads) {
        fleet.Identify(fleet.Add(info));
    }
    ShowPlan(output, fleet);
    const size_t count = static_cast<size_t>(
        std::count_if(fleet.Units().begin(), fleet.Units().end(),
                      [](const auto& unit) { return unit->skipped.Succeeded(); }));
    if (count == 0) {
        output.Say(CliText(kCliNoneCanBeUpdated));
        return Summarise(output, fleet);
    }
    if (!Confirm(output, options, count) || console.Interrupted()) {
        return Conclude(output, {kExitCancelled, "cancelled", CliText(kCliNotConfirmedAll)});
    }
    output.Say(CliText(kCliUpdatingAll));
    for (const auto& unit : fleet.Units()) {
        if (unit->skipped.Succeeded()) {
            fleet.Start(*unit, EConfirmPolicy::AsListed);
        }
    }
    while (fleet.AnyRunning()) {
        for (const CGamepadUnit* ended : fleet.Serve(100)) {
            fleet.ShowEnd(*ended);
        }
    }
    fleet.Progress().Finish();
    CheckReturns(console, options, output, fleet);
    return Summarise(output, fleet);
}
