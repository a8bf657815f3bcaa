/*
 * Shows a gamepad fleet on the console. CFleetLines receives the fleet's callbacks for each unit
 * and turns them into progress lines, JSON message lines and debug lines on standard error. It
 * also maps each unit's outcome to an exit code, a name and a message for reports and JSON
 * entries. CConsoleFleet ties a CGamepadFleet to the command's session and loop, hands it the run
 * request and the policy source, and turns the console's interrupt into a single fleet stop.
 * CConsoleOwner holds the stop signals while the fleet starts a worker.
 */
#include "FleetLines.h"

#include <cstdio>

#include "CliTexts.h"
#include "ConsoleView.h"
#include "Formatting.h"
#include "GamepadList.h"
#include "PackageCheck.h"
#include "ReturnWait.h"
#include "RunReport.h"
#include "StopSignals.h"
#include "update/GamepadSession.h"
#include "update/OutcomeText.h"

// ReportOf stores ClassOf's value as the exit code, and the fleet weighs outcomes by exit codes,
// so each outcome class must equal its exit constant; the build stops if either side changes
// alone.
static_assert(kExitDevice == static_cast<int>(EOutcomeClass::Gamepad) &&
                  kExitUsage == static_cast<int>(EOutcomeClass::Package) &&
                  kExitCancelled == static_cast<int>(EOutcomeClass::Cancelled) &&
                  kExitBusy == static_cast<int>(EOutcomeClass::Busy),
              "the fleet weighs outcomes by the exit codes");

// The signals are held only while `start` runs, so the thread it creates begins with them held;
// the main thread takes them again when the scope ends.
void CConsoleOwner::StartWorker(const std::function<void()>& start) {
    const CSignalsHeldScope held;  // the worker never takes a stop signal
    start();
}

CFleetLines::CFleetLines(const CConsoleOutput& output, bool terminal, std::string package)
    : m_output(output),
      m_progress(output, terminal),
      m_package(std::move(package)),
      m_bDebugOutput(DebugOutputWanted()) {}

// The failure cases build a name and a message with a 0 exit code, and the line after the switch
// overwrites it with the outcome's class. Updated returns an empty report before that step.
COutcomeReport CFleetLines::ReportOf(const CFleetUnit& unit, const CGamepadOutcome& outcome) const {
    const uint16_t model = unit.Identified().productId;
    COutcomeReport report;
    switch (outcome.kind) {
        case EGamepadOutcome::Updated:
            return {};
        case EGamepadOutcome::Busy:
        case EGamepadOutcome::AccessDenied:
        case EGamepadOutcome::NotAnswering:
        case EGamepadOutcome::Gone:
            // All four kinds share the explanation used for gamepads that could not be identified,
            // naming the listing's path.
            report = ExplainUnidentified(outcome.kind, unit.listing.path);
            break;
        case EGamepadOutcome::ModelNotSupported:
            report = {0, "model_not_supported",
                      CliText(kCliModelNotSupportedSent, {{"model", ProductText(model)}})};
            break;
        case EGamepadOutcome::NoImageForModel:
            report = {0, "no_image_for_model",
                      CliText(kCliNoFirmwareForModel, {{"model", ProductText(model)}})};
            break;
        case EGamepadOutcome::Changed:
            report = {0, "gamepad_changed", CliText(kCliGamepadChanged)};
            break;
        case EGamepadOutcome::OtherVersion:
            report = ReturnOutcome(unit.returned, unit.Image());
            break;
        case EGamepadOutcome::NotNewer:  // refused by the plan or by the run: nothing sent
        case EGamepadOutcome::Refused:
            // m_policySource stays empty until SetPolicySource is called, which CConsoleFleet does
            // only when the options carry a policy.
            report = DescribeRefusal(outcome.run, unit.Image(), unit.Identified().version,
                                     unit.refusedBy, m_policySource);
            break;
        case EGamepadOutcome::RunEnded:
            // Reads the unit's session, so a unit whose run ended must have one; the interrupt
            // flag lets the text say that a stop signal ended the run.
            report = DescribeRun({outcome.run, model, unit.session->Context(), m_package,
                                  m_bInterrupted, Trimmed(unit.lastMessage)});
            break;
    }
    report.exitCode = static_cast<int>(ClassOf(outcome));
    return report;
}

// Static, so it needs no unit: kinds settled outside a run get fixed names, and the three kinds
// carried by a run take the run outcome's name.
std::string CFleetLines::NameOf(const CGamepadOutcome& outcome) {
    switch (outcome.kind) {
        case EGamepadOutcome::Updated:
            return "succeeded";
        case EGamepadOutcome::Busy:
            return "gamepad_busy";
        case EGamepadOutcome::AccessDenied:
            return "access_denied";
        case EGamepadOutcome::NotAnswering:
            return "not_answering";
        case EGamepadOutcome::Gone:
            return "not_found";
        case EGamepadOutcome::ModelNotSupported:
            return "model_not_supported";
        case EGamepadOutcome::NoImageForModel:
            return "no_image_for_model";
        case EGamepadOutcome::Changed:
            return "gamepad_changed";
        case EGamepadOutcome::OtherVersion:
            return "other_version";
        case EGamepadOutcome::NotNewer:
        case EGamepadOutcome::Refused:
        case EGamepadOutcome::RunEnded:
            break;
    }
    return OutcomeName(outcome.run);
}

// A product id of 0 means the gamepad was never identified, and an image size of 0 means no image
// was found, so those fields become null. Only the low 16 bits of the gamepad's version are shown.
CJsonObject CFleetLines::UnitJson(const CFleetUnit& unit, bool result) const {
    const DeviceInfo& info = unit.Identified();
    const FirmwareHeader& image = unit.Image();
    CJsonObject json;
    json.Add("device", unit.listing.path).Add("location", unit.location);
    if (info.productId != 0) {
        json.Add("product_id", ProductText(info.productId))
            .Add("version_before", VersionText(info.version & 0xFFFF, info.beta));
    } else {
        json.AddNull("product_id").AddNull("version_before");
    }
    if (image.imageSize != 0) {
        json.Add("version_new", VersionText(image.version, image.beta));
    } else {
        json.AddNull("version_new");
    }
    if (unit.hasImage) {
        json.Add("image_age", ImageAgeName(unit.imageAge));
    }
    if (unit.started) {
        json.Raw("signature", SignatureJson(unit.session->Context().signature).Text());
    }
    // In a plan, a null "skipped" marks a gamepad that is to be updated; no outcome or exit code
    // is written there.
    if (!result) {
        if (unit.skipped.Succeeded()) {
            return json.AddNull("skipped");
        }
        const COutcomeReport skipped = ReportOf(unit, unit.skipped);
        return json.Add("skipped", skipped.name).Add("message", skipped.message);
    }
    const COutcomeReport outcome = ReportOf(unit);
    json.Add("outcome", outcome.name).Add("exit_code", int64_t{outcome.exitCode});
    if (!outcome.message.empty()) {
        json.Add("message", outcome.message);
    }
    return json.Add("retry", NeedsAnotherTry(unit.Final())).Merge(ReturnFields(unit.returned));
}

// Newer leaves the switch for the return below, so every value, even one outside the three named
// cases, yields a name.
const char* ImageAgeName(EImageAge age) {
    switch (age) {
        case EImageAge::Same:
            return "same";
        case EImageAge::Older:
            return "older";
        case EImageAge::Newer:
            break;
    }
    return "newer";
}

// The fleet numbers its gamepads in the order taken up, as the lines are added.
void CFleetLines::OnTakenUp(const CFleetUnit& unit) {
    m_progress.AddLine(unit.listing.path, Printable(unit.location));
}

void CFleetLines::OnStep(const CFleetUnit& unit, EUpdateStep step) {
    // Only erasing gets its own state text; the other steps show only through OnProgress.
    if (step == EUpdateStep::Erase) {
        m_progress.SetState(unit.index, "erasing its flash...", CliText(kCliStateErasing));
    }
}

void CFleetLines::OnProgress(const CFleetUnit& unit, int percent, uint32_t done, uint32_t total) {
    m_progress.Update(unit.index, percent, done, total);
}

void CFleetLines::OnMessage(const CFleetUnit& unit, const std::string& text) {
    m_output.JsonLine(CJsonObject()
                          .Add("event", "message")
                          .Add("device", unit.listing.path)
                          .Add("text", Trimmed(text))
                          .Text());
}

void CFleetLines::OnDebugOutput(const CFleetUnit& unit, const std::string& text) {
    // A newline is added only when the text lacks one: "boot" and "boot\n" both print "path: boot"
    // and one newline, and empty text prints "path: " and a newline. The flush shows each line at
    // once.
    const bool ended = !text.empty() && text.back() == '\n';
    std::fprintf(stderr, ended ? "%s: %s" : "%s: %s\n", unit.listing.path.c_str(), text.c_str());
    std::fflush(stderr);
}

void CFleetLines::ShowEnd(const CFleetUnit& unit) {
    // On success the version comes from the session's context header, the image that was sent; on
    // failure the line names the outcome of ReportOf for the final outcome.
    if (unit.outcome.Succeeded()) {
        const FirmwareHeader& image = unit.session->Context().header;
        const std::string version = VersionText(image.version, image.beta);
        m_progress.SetState(unit.index, "updated to " + version,
                            CliText(kCliStateUpdatedTo, {{"version", version}}));
    } else {
        const std::string name = ReportOf(unit).name;
        m_progress.SetState(unit.index, "not updated (" + name + ")",
                            CliText(kCliStateNotUpdated, {{"outcome", name}}));
    }
}

// m_owner is declared before m_fleet, so it is built first and the fleet receives a constructed
// owner. The transferring query captures this object, which is why the destructor clears it.
CConsoleFleet::CConsoleFleet(CDeviceSession& console, CFleetLines& lines,
                             const CCliOptions& options)
    : m_console(console),
      m_lines(lines),
      m_owner(console.loop()),
      m_fleet(console.Backend(), m_owner, lines, options.file, console.History(), "kestrix-flash") {
    m_fleet.SetRunRequest(RunRequestOf(options));
    if (options.policy != nullptr) {
        lines.SetPolicySource(options.policy->source);
    }
    m_console.SetTransferringQuery([this] { return m_fleet.AnyTransferring(); });
}

// StopAsked makes the stop happen only once, however long the console stays interrupted.
// SetInterrupted comes before Stop so that runs ended by the stop are described as interrupted;
// the notice appears only while runs are under way.
void CConsoleFleet::Serve(int ms) {
    m_fleet.Serve(ms);
    if (m_console.Interrupted() && !m_fleet.StopAsked()) {
        if (m_fleet.AnyRunning()) {
            m_lines.Progress().Say(CliText(kCliStoppingAll));
        }
        m_lines.SetInterrupted();
        m_fleet.Stop();
    }
}
