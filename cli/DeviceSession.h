#pragma once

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

    // Why the command has no device backend (a --bus that cannot be used); succeeded when it
    // has one.
    COutcomeReport BackendProblem() const;
    CHidBackend& Backend() { return *m_backend; }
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
    std::unique_ptr<CUpdateDlg> m_dialog;
    bool m_bStopped = false;
};
