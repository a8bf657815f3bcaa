/*
 * Runs a command's device work on the console. The constructor picks the system HID backend or,
 * when a bus directory is given, the bus backend, and hooks the stop signals into the event loop.
 * WaitForGamepads lists update-mode interfaces filtered by --device and runs the loop between
 * looks, so signals are handled while waiting. Connect then builds the update dialog over the
 * console view for one path. OnSignals sets m_bStopped, which the wait loop and callers read, and
 * either asks a running dialog to stop or quits the loop.
 */
#include "DeviceSession.h"

#include <algorithm>
#include <chrono>

#include "BusBackend.h"
#include "CliTexts.h"
#include "Formatting.h"
#include "GamepadList.h"
#include "device/SystemHidBackend.h"
#include "update/TextTable.h"

namespace {
// How often a wait for the gamepad looks again.
constexpr int kWaitPollMs = 250;
}  // namespace

CDeviceSession::CDeviceSession(const CCliOptions& options, const CConsoleOutput& output)
    : m_options(options), m_output(output), m_view(m_loop, output) {
    // MakeBusBackend may leave a reason in m_backendProblem. A null backend with no reason gets a
    // generic one, so BackendProblem has text whenever the backend is missing.
    m_backend = options.busDirectory.empty()
                    ? MakeSystemHidBackend()
                    : MakeBusBackend(options.busDirectory, m_backendProblem);
    if (!m_backend && m_backendProblem.empty()) {
        m_backendProblem = CliText(kCliNoSystemDevices);
    }
    m_loop.Watch(m_signals.Waitable(), [this] { OnSignals(); });
    const bool usesHistory =
        options.command == ECliCommand::Flash || options.command == ECliCommand::Info;
    if (usesHistory && !options.noHistory) {
        m_history = CHistoryStore::ForThisUser();
        // The sink holds a reference to output, not to the session.
        SetHistoryWarningSink([&output](const std::string& text) { output.Error(text); });
    }
}

CDeviceSession::~CDeviceSession() {
    // The dialog goes first, while the loop, view and history it uses still exist; only then is
    // the signal waitable removed from the loop.
    m_dialog.reset();
    m_loop.Unwatch(m_signals.Waitable());
}

void CDeviceSession::OnSignals() {
    const unsigned arrived = m_signals.TakeArrived();
    // With a dialog, a transfer counts only when its run is active and the view has confirmed it.
    // Without one, the query set through SetTransferringQuery decides, and an unset query means
    // not transferring.
    const bool transferring = m_dialog ? m_dialog->IsRunActive() && m_view.Confirmed()
                                       : m_transferring && m_transferring();
    // Once the gamepad may have begun, only a stop the user asked for may cut the transfer
    // short: a hang-up lets it complete, so that the gamepad is not left half-written.
    if (arrived == 0 || (transferring && arrived == CStopSignals::kHangUp)) {
        return;
    }
    m_bStopped = true;
    if (transferring && m_dialog) {
        m_view.BreakProgressLine();
        m_output.Say(CliText(kCliStoppingOne));
    }
    if (m_dialog && m_dialog->IsRunActive()) {
        // The running dialog ends its own run; otherwise quitting the loop ends the current wait.
        m_dialog->RequestStop();
    } else {
        m_loop.Quit();
    }
}

COutcomeReport CDeviceSession::WaitForGamepads(std::vector<std::string>& paths) {
    std::vector<CHidInterfaceInfo> gamepads;
    const COutcomeReport waited = WaitForGamepads(gamepads);
    paths.clear();
    for (const CHidInterfaceInfo& gamepad : gamepads) {
        paths.push_back(gamepad.path);
    }
    return waited;
}

COutcomeReport CDeviceSession::BackendProblem() const {
    if (!m_backend) {
        return {kExitUsage, "usage", m_backendProblem};
    }
    return {};
}

COutcomeReport CDeviceSession::WaitForGamepads(std::vector<CHidInterfaceInfo>& gamepads) {
    if (!m_backend) {
        return BackendProblem();
    }
    // waitSeconds may be fractional. With 0, the first empty listing finds no time left and
    // NotFound follows after a single look.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(m_options.waitSeconds);
    bool announced = false;
    for (;;) {
        gamepads = NamedBy(UpdateModeInterfaces(*m_backend), m_options.device);
        // An ambiguous name is refused before the empty check, so several matches never wait.
        if (gamepads.size() > 1 && !m_options.device.empty()) {
            return {kExitUsage, "ambiguous_device", AmbiguityText(m_options.device, gamepads)};
        }
        if (!gamepads.empty()) {
            return {};
        }
        // The stop is checked after listing, so a gamepad present when the stop arrives is still
        // returned.
        if (m_bStopped) {
            // info sends nothing ever: saying that nothing was sent would suggest it might.
            return {kExitCancelled, "cancelled",
                    CliText(m_options.command == ECliCommand::Info ? kCliStoppedWaitingInfo
                                                                   : kCliStoppedWaiting)};
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return NotFound();
        }
        if (!announced) {
            m_output.Say(LoadText(kTextWaitingForGamepad));
            announced = true;
        }
        // Each round waits at most 250 ms, less near the deadline: with 90 ms left, RunFor(90).
        m_loop.RunFor(std::min<int>(kWaitPollMs, static_cast<int>(left.count())));
    }
}

COutcomeReport CDeviceSession::NotFound() const {
    // After a wait that ran out, suggesting --wait would only send the user round again.
    const std::string seconds = SecondsText(m_options.waitSeconds);
    // waited is empty when no wait was asked for, so the within slot of kCliNotFoundAt is filled
    // with nothing.
    const std::string waited =
        m_options.waitSeconds > 0 ? CliText(kCliWithin, {{"seconds", seconds}}) : "";
    if (!m_options.device.empty()) {
        return {
            kExitDevice, "not_found",
            CliText(kCliNotFoundAt, {{"device", Printable(m_options.device)}, {"within", waited}})};
    }
    if (m_options.waitSeconds > 0) {
        return {kExitDevice, "not_found", CliText(kCliNotFoundWithin, {{"seconds", seconds}})};
    }
    return {kExitDevice, "not_found", LoadText(kTextNoGamepadFound)};
}

COutcomeReport CDeviceSession::Connect(const std::string& path) {
    // m_backend is dereferenced here, so a successful WaitForGamepads must come first.
    m_dialog = std::make_unique<CUpdateDlg>(m_view, *m_backend);
    if (m_history) {
        m_dialog->UseHistory(*m_history, "kestrix-flash");
    }
    // The path is restricted before OnInitDialog, which identifies the gamepad.
    m_dialog->Hid().RestrictToPath(path);
    // The handler reads m_dialog when called, so hot-plug events reach the dialog current at that
    // time.
    m_view.SetDeviceEventHandler([this](EHotplugEvent event) { m_dialog->OnHotplugEvent(event); });
    m_dialog->OnInitDialog();
    if (m_dialog->IsIdentified()) {
        return {};
    }
    return ExplainUnidentified(m_dialog->Hid(), path);
}
