#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ConsoleOutput.h"
#include "ConsoleView.h"
#include "Options.h"
#include "Outcome.h"
#include "StopSignals.h"
#include "app/EventLoop.h"
#include "app/UpdateDlg.h"
#include "device/HidBackend.h"
#include "history/HistoryStore.h"

// The dialog's logic run on the console: the main thread is the window thread. The session
// owns the device backend, the loop and the stop signals for the command's whole life.
class CDeviceSession {
public:
    CDeviceSession(const CCliOptions& options, const CConsoleOutput& output);
    ~CDeviceSession();

    // Waits up to --wait until a gamepad in update mode (the one of --device, if named) is
    // present. Succeeded with `paths` listing them in the backend's order; otherwise says why
    // not (no gamepad, a stop signal, a bus that cannot be used). Sends nothing.
    // --device may name a gamepad by its path, location or serial; one that names several is
    // refused at once.
    COutcomeReport WaitForGamepads(std::vector<std::string>& paths);
    // The same, with each gamepad's listing (path, location, serial).
    COutcomeReport WaitForGamepads(std::vector<CHidInterfaceInfo>& gamepads);
    // Starts the dialog, as the window would, on the gamepad at `path` alone and identifies it.
    COutcomeReport Connect(const std::string& path);

    // For commands that run sessions of their own instead of the dialog: true while one of
    // them may have told its gamepad to begin (a hang-up then lets the transfers complete).
    // Any other signal ends the loop's wait and sets Interrupted().
    void SetTransferringQuery(std::function<bool()> query) { m_transferring = std::move(query); }
    // The backend; null when none could be made (WaitForGamepads says why).
    CHidBackend* BackendOrNull() { return m_backend.get(); }

    // Why the command has no device backend (a --bus that cannot be used); succeeded when it
    // has one.
    COutcomeReport BackendProblem() const;
    CHidBackend& Backend() { return *m_backend; }
    // The update history that flash writes and info and flash --again read; null for the other
    // commands, with --no-history, or with the environment variable KESTRIX_NO_HISTORY=1.
    CHistoryStore* History() { return m_history.get(); }
    CUpdateDlg& dialog() { return *m_dialog; }
    CConsoleView& view() { return m_view; }
    CEventLoop& loop() { return m_loop; }
    // True once a signal has stopped the command (a hang-up during a transfer does not).
    bool Interrupted() const { return m_bStopped; }

private:
    void OnSignals();
    COutcomeReport NotFound() const;

    const CCliOptions& m_options;
    const CConsoleOutput& m_output;
    CEventLoop m_loop;
    CConsoleView m_view;
    CStopSignals m_signals;
    std::unique_ptr<CHidBackend> m_backend;
    std::string m_backendProblem;
    std::unique_ptr<CHistoryStore> m_history;  // outlives the dialog, which records into it
    std::unique_ptr<CUpdateDlg> m_dialog;
    bool m_bStopped = false;
    std::function<bool()> m_transferring;
};
