/*
 * Drives a set of gamepad updates from the console. Add gives each gamepad a progress line, a
 * view, a session and, when there is a history store, a recorder. Identify reads the model, finds
 * its image and records any reason to skip it. Start launches a session. Serve runs the console
 * loop, passes a stop signal to every session once, and collects the units whose sessions ended,
 * giving each its result. ShowEnd, UnitJson, WorstOf and NeedsAnotherTry report those results, and
 * DropEnded removes finished and never-started units.
 */
#include "GamepadFleet.h"

#include "CliTexts.h"
#include "Formatting.h"
#include "GamepadList.h"
#include "ReturnWait.h"
#include "RunReport.h"
#include "StopSignals.h"

CGamepadFleet::CGamepadFleet(CDeviceSession& console, const CCliOptions& options,
                             const CConsoleOutput& output, bool terminal)
    : m_console(console), m_options(options), m_output(output), m_progress(output, terminal) {
    // True while any unit's session still runs, including one that Serve has not collected yet.
    m_console.SetTransferringQuery([this] {
        for (const auto& unit : m_units) {
            if (unit->session->IsRunning()) {
                return true;
            }
        }
        return false;
    });
}

// Units live behind unique_ptr, so the returned reference and the pointers from Serve survive
// growth of m_units until DropEnded removes the unit. A gamepad without a location shows its path.
CGamepadUnit& CGamepadFleet::Add(const CHidInterfaceInfo& info) {
    auto unit = std::make_unique<CGamepadUnit>();
    unit->listing = info;
    unit->path = info.path;
    unit->location = info.location.empty() ? info.path : info.location;
    unit->line = m_progress.AddLine(unit->path, Printable(unit->location));
    unit->view = std::make_unique<CGamepadLineView>(m_console.loop(), m_output, m_progress,
                                                    unit->line, unit->path);
    unit->session = std::make_unique<CGamepadSession>(m_console.Backend(), unit->path, *unit->view);
    if (CHistoryStore* history = m_console.History()) {  // one record per gamepad
        unit->recorder = std::make_unique<CHistoryRecorder>(*history, "kestrix-flash");
        unit->session->SetTransferObserver(unit->recorder.get());
    }
    m_units.push_back(std::move(unit));
    return *m_units.back();
}

// There are three skips: no answer gets the unidentified explanation, an unsupported model a
// device-class report, and a missing or unreadable image a usage-class report. When all checks
// pass, `skipped` is left as it was.
void CGamepadFleet::Identify(CGamepadUnit& unit) {
    if (!unit.session->Identify()) {
        unit.skipped = ExplainUnidentified(unit.session->Hid(), unit.path);
        return;
    }
    unit.listed = unit.session->Info();
    const uint16_t model = unit.listed.productId;
    if (!IsSupportedProduct(model)) {
        unit.skipped = {kExitDevice, "model_not_supported",
                        CliText(kCliModelNotSupportedSent, {{"model", ProductText(model)}})};
        return;
    }
    const int32_t offset = FindFirmwareRecord(m_options.file, model);
    unit.hasImage = offset >= 0 && ReadFirmwareHeader(m_options.file, offset, unit.image);
    if (!unit.hasImage) {
        unit.skipped = {kExitUsage, "no_image_for_model",
                        CliText(kCliNoFirmwareForModel, {{"model", ProductText(model)}})};
    }
}

bool CGamepadFleet::Start(CGamepadUnit& unit, EConfirmPolicy policy) {
    unit.view->Prepare(m_options.file, *unit.session, unit.listed, policy);
    bool started = false;
    {
        const CSignalsHeldScope held;  // the worker never takes a stop signal
        started = unit.session->Start();
    }
    unit.started = started;
    // A unit that failed to start gets its result here, because Serve collects only started units.
    if (!started) {
        unit.ended = true;
        unit.result = ResultOf(unit);
    }
    return started;
}

// The order sets precedence: a gamepad that changed since it was confirmed is reported as changed
// whatever the run did, and a never-started unit with no run outcome is explained from its HID
// state.
COutcomeReport CGamepadFleet::ResultOf(CGamepadUnit& unit) const {
    CGamepadSession& session = *unit.session;
    if (unit.view->ChangedSinceConfirmed()) {
        return {kExitDevice, "gamepad_changed", CliText(kCliGamepadChanged)};
    }
    if (!unit.started && session.Outcome() == ERunOutcome::None) {
        return ExplainUnidentified(session.Hid(), unit.path);
    }
    return DescribeRun({session.Outcome(), session.Info().productId, session.Context(),
                        m_options.file, m_console.Interrupted(), unit.view->LastBoxText()});
}

// m_bStopAsked sends the stop only once, to every unit whether started or not. Wait comes before
// the result is read, and `ended` keeps a unit from being collected twice.
std::vector<CGamepadUnit*> CGamepadFleet::Serve(int ms) {
    m_console.loop().RunFor(ms);
    if (m_console.Interrupted() && !m_bStopAsked) {
        m_bStopAsked = true;
        if (AnyRunning()) {
            m_progress.Say(CliText(kCliStoppingAll));
        }
        for (const auto& unit : m_units) {
            unit->session->RequestStop();
        }
    }
    std::vector<CGamepadUnit*> ended;
    for (const auto& unit : m_units) {
        if (unit->started && !unit->ended && !unit->session->IsRunning()) {
            unit->session->Wait();
            unit->ended = true;
            unit->result = ResultOf(*unit);
            ended.push_back(unit.get());
        }
    }
    return ended;
}

void CGamepadFleet::ShowEnd(const CGamepadUnit& unit) {
    if (unit.result.Succeeded()) {
        const FirmwareHeader& image = unit.session->Context().header;
        const std::string version = VersionText(image.version, image.beta);
        m_progress.SetState(unit.line, "updated to " + version,
                            CliText(kCliStateUpdatedTo, {{"version", version}}));
    } else {
        m_progress.SetState(unit.line, "not updated (" + unit.result.name + ")",
                            CliText(kCliStateNotUpdated, {{"outcome", unit.result.name}}));
    }
}

// A unit whose session has finished still counts until Serve collects it.
bool CGamepadFleet::AnyRunning() const {
    for (const auto& unit : m_units) {
        if (unit->started && !unit->ended) {
            return true;
        }
    }
    return false;
}

// Removes finished and never-started units; references and pointers to them become invalid.
void CGamepadFleet::DropEnded() {
    std::erase_if(m_units, [](const auto& unit) { return unit->ended || !unit->started; });
}

CJsonObject UnitJson(const CGamepadUnit& unit, bool result) {
    // The listing's identification, or the run's when there was no listing (--watch).
    const CGamepadSession& session = *unit.session;
    const DeviceInfo& info = unit.listed.productId != 0 ? unit.listed : session.Info();
    const FirmwareHeader& image = unit.hasImage ? unit.image : session.Context().header;
    CJsonObject json;
    json.Add("device", unit.path).Add("location", unit.location);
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
    if (!result) {
        return unit.skipped.Succeeded()
                   ? json.AddNull("skipped")
                   : json.Add("skipped", unit.skipped.name).Add("message", unit.skipped.message);
    }
    // A started unit, or one marked ended because its start failed, reports its run result; any
    // other reports its skip.
    const COutcomeReport& outcome = unit.started || unit.ended ? unit.result : unit.skipped;
    json.Add("outcome", outcome.name).Add("exit_code", int64_t{outcome.exitCode});
    if (!outcome.message.empty()) {
        json.Add("message", outcome.message);
    }
    return json.Add("retry", NeedsAnotherTry(outcome)).Merge(ReturnFields(unit.returned));
}

namespace {
// Ranks exit codes for WorstOf: device over busy over usage over cancelled, with any other code,
// success included, lowest.
int Severity(int exitCode) {
    switch (exitCode) {
        case kExitDevice:
            return 4;
        case kExitBusy:
            return 3;
        case kExitUsage:
            return 2;
        case kExitCancelled:
            return 1;
        default:
            return 0;
    }
}
}  // namespace

// The comparison is strict, so among equal severities the first report wins, and an empty list
// yields the static all-well report. The returned reference points into the caller's reports,
// which must outlive it.
const COutcomeReport& WorstOf(const std::vector<const COutcomeReport*>& reports) {
    static const COutcomeReport kAllWell;
    const COutcomeReport* worst = &kAllWell;
    for (const COutcomeReport* report : reports) {
        if (Severity(report->exitCode) > Severity(worst->exitCode)) {
            worst = report;
        }
    }
    return *worst;
}

// "gamepad_busy" asks for another try, while a success or "model_not_supported" does not.
bool NeedsAnotherTry(const COutcomeReport& report) {
    return !report.Succeeded() && report.name != "no_image_for_model" &&
           report.name != "model_not_supported" && report.name != "not_recognized";
}
