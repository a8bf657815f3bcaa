#pragma once

#include <memory>

#include "ConsoleOutput.h"
#include "ConsoleView.h"
#include "Options.h"
#include "app/EventLoop.h"
#include "app/UpdateDlg.h"
#include "device/HidBackend.h"

// The dialog's logic run on the console: the main thread is the window thread. Connect()
// starts the dialog as the window would and waits, if asked, for the gamepad to be plugged in.
class CDeviceSession {
public:
    CDeviceSession(const CCliOptions& options, const CConsoleOutput& output);
    ~CDeviceSession();

    // Finds and identifies the gamepad; kExitOk, or an exit code after saying what went wrong.
    int Connect();

    CUpdateDlg& dialog() { return *m_dialog; }
    CConsoleView& view() { return m_view; }
    CEventLoop& loop() { return m_loop; }
    // True once Ctrl-C or a termination signal has arrived.
    bool Interrupted() const;

private:
    void WatchSignals();
    void ExplainNotFound() const;

    const CCliOptions& m_options;
    const CConsoleOutput& m_output;
    CEventLoop m_loop;
    CConsoleView m_view;
    std::unique_ptr<CHidBackend> m_backend;
    std::unique_ptr<CUpdateDlg> m_dialog;
    int m_signalPipe[2] = {-1, -1};
};

// Where the udev rule that grants access to the gamepad is installed.
extern const char* const kUdevRulePath;
