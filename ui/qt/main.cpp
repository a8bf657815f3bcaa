/*
 * Shows the update window on Qt after reading the command line. The command line is handled before
 * any QApplication exists, so --help, --version and bad options work without a display. Otherwise
 * the program builds the QApplication while a display-start guard lives. It then makes the HID
 * backend, the per-user history and the policy, and hands them to the window's dialog. It calls
 * OnInitDialog before showing the window and runs the event loop until the window finishes.
 */
#include <QApplication>
#include <cstdio>
#include <optional>

#include "device/SystemHidBackend.h"
#include "history/HistoryStore.h"
#include "ui/qt/CommandLine.h"
#include "ui/qt/DisplayStart.h"
#include "ui/qt/UpdateWindow.h"
#include "update/UpdatePolicy.h"

#ifndef KESTRIX_VERSION
// Printed by --version when the build does not define a version.
#define KESTRIX_VERSION "unknown"
#endif

namespace {
constexpr const char* kUsage =
    "Usage: kestrix-update [--help] [--version] [Qt options]\n\n"
    "Shows the Kestrix Update window, which puts new firmware on the Kestrix USB gamepad:\n"
    "move the gamepad's mode switch to 'D', connect it, click \"USB Update\" and choose the\n"
    "firmware package.\n\n"
    "  --help, -h    show this text and end\n"
    "  --version     show the program's version and end\n\n"
    "Qt's options, such as -platform NAME and -style NAME, are taken as by every Qt program.\n"
    "With the environment variable KESTRIX_DEBUG set (not to 0), the window writes what it\n"
    "does to standard error.\n";
}  // namespace

int main(int argc, char** argv) {
    // Before the QApplication, which needs a display.
    const CCommandLine commandLine =
        ParseCommandLine(argc, argv, {{"--help"}, {"-h"}, {"--version"}});
    if (!commandLine.error.empty()) {
        std::fprintf(stderr, "kestrix-update: %s\n\n%s", commandLine.error.c_str(), kUsage);
        // Exit code 2 marks a usage error, apart from 0 for help and version.
        return 2;
    }
    // Options are checked in the order given, so "-h --version" prints the help and nothing else.
    for (const CGivenOption& option : commandLine.options) {
        if (option.name == "--help" || option.name == "-h") {
            std::printf("%s\n%s\n", kUsage, DescribePolicy(LoadUpdatePolicy()).c_str());
            return 0;
        }
        if (option.name == "--version") {
            std::printf("kestrix-update %s\n", KESTRIX_VERSION);
            return 0;
        }
    }

    // Held in an optional so that reset() ends the guard right after QApplication is built, not at
    // the end of main.
    std::optional<CDisplayStartGuard> displayStart(std::in_place, "kestrix-update");
    QApplication application(argc, argv);
    displayStart.reset();
    // Desktops match the window to the installed desktop entry and its icon by this ID.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kestrix.Update"));
    const std::unique_ptr<CHidBackend> backend = MakeSystemHidBackend();
    const std::unique_ptr<CHistoryStore> history = CHistoryStore::ForThisUser();
    // Read once, before the window that uses it: the administrator's word holds for every
    // update of this window.
    const CUpdatePolicy policy = LoadUpdatePolicy();
    CUpdateWindow window(*backend);
    // With no store returned, the window runs without a history.
    if (history) {
        window.Dialog().UseHistory(*history, "kestrix-update");
    }
    // `policy` is declared before `window`, so it is destroyed after it and the pointer stays
    // valid for the window's whole life.
    window.Dialog().SetRunRequest({true, true, &policy});
    // Queued, quit runs once the finished signal's handling has returned to the event loop.
    QObject::connect(&window, &QDialog::finished, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // Called after the history and the run request are set, and before the window is shown.
    window.Dialog().OnInitDialog();
    window.show();
    return application.exec();
}
