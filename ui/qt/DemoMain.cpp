// The update window on a private virtual HID bus, with an emulated gamepad that is plugged in a
// moment after start and a sample package next to the program: the whole job without hardware.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/TempFolder.h"
#include "device/virtualbus/VirtualBusBackend.h"
#include "emulator/GamepadEmulator.h"
#include "emulator/GamepadSettings.h"
#include "history/HistoryStore.h"
#include "ui/qt/CommandLine.h"
#include "ui/qt/DisplayStart.h"
#include "ui/qt/UpdateWindow.h"
#include "update/ProgramFolder.h"
#include "update/UpdatePolicy.h"

#ifndef KESTRIX_VERSION
// Used when the build does not define the version.
#define KESTRIX_VERSION "unknown"
#endif

namespace {

// Filled by ParseOptions; the defaults describe a run without arguments.
struct CDemoOptions {
    std::string busDirectory;  // empty: a private bus with the emulated gamepad
    bool autoplay = false;
    bool quitWhenDone = false;
    bool history = false;  // keep the user's update history, as kestrix-update does
    // Passed unchanged to each emulated gamepad.
    uint32_t latencyMs = 0;
    int gamepads = 1;  // emulated gamepads plugged into the private bus
    // --gamepad: each one's model, version, location... (then `gamepads` is not used)
    std::vector<std::string> gamepadSettings;
};

// Printed for --help and after every error message.
constexpr const char* kUsage =
    "Usage: kestrix-update-demo [--bus DIR | --gamepads N] [--autoplay [--quit-when-done]]\n"
    "                           [--latency-ms MS] [--history] [--help] [--version] [Qt options]\n\n"
    "Shows the Kestrix Update window on a virtual HID bus. Without --bus it makes a private bus\n"
    "and plugs an emulated gamepad (firmware 1.23) into it a moment after start; the sample\n"
    "package lies next to the program, where the file chooser opens.\n\n"
    "  --bus DIR        use the bus in DIR instead, where another program plays the gamepad\n"
    "  --autoplay       click the update button once the gamepad is identified, choose the\n"
    "                   sample package and answer every question with OK\n"
    "  --quit-when-done with --autoplay: end once the update has ended, with exit code 0 when\n"
    "                   it succeeded and 1 when not\n"
    "  --latency-ms MS  the emulated gamepad answers each request after MS (a slower transfer)\n"
    "  --history        keep the update history as kestrix-update does (without it, the\n"
    "                   emulated gamepads' updates stay out of the user's history)\n"
    "  --gamepads N     plug N emulated gamepads (1 to 4, default 1) into the private bus; with\n"
    "                   more than one the window says that the first one found is updated\n"
    "  --gamepad SETTINGS   plug a gamepad described by SETTINGS into the private bus, once per\n"
    "                   gamepad (up to 8): name=NAME,model=ID,version=N,beta=N,revision=N,\n"
    "                   location=TEXT,serial=TEXT,restart=update|update-old|normal (how it\n"
    "                   comes back from its restart), each optional (default: names pad,\n"
    "                   pad2, ..., model 0x1a5c, version 123, revision 5, restart update)\n"
    "  --help, -h       show this text and end\n"
    "  --version        show the program's version and end\n\n"
    "Qt's options, such as -platform NAME, are taken as by every Qt program. With the\n"
    "environment variable KESTRIX_DEBUG set (not to 0), the window writes what it does to\n"
    "standard error.\n";

// Run goes on to the window; main ends Help and Version with code 0 and Error with code 2.
enum class EDemoStart { Run, Help, Version, Error };

// Errors from ParseCommandLine come first, so "--help --bogus" is an error. After that, --help or
// --version wins over later value checks, e.g. "--help --latency-ms x" shows help. A repeated
// option keeps its last value, except --gamepad, which collects each.
EDemoStart ParseOptions(int argc, char** argv, CDemoOptions& options, std::string& error) {
    const CCommandLine commandLine = ParseCommandLine(argc, argv,
                                                      {{"--bus", true},
                                                       {"--autoplay"},
                                                       {"--quit-when-done"},
                                                       {"--history"},
                                                       {"--latency-ms", true},
                                                       {"--gamepads", true},
                                                       {"--gamepad", true},
                                                       {"--help"},
                                                       {"-h"},
                                                       {"--version"}});
    if (!commandLine.error.empty()) {
        error = commandLine.error;
        return EDemoStart::Error;
    }
    for (const CGivenOption& option : commandLine.options) {
        if (option.name == "--help" || option.name == "-h") {
            return EDemoStart::Help;
        }
        if (option.name == "--version") {
            return EDemoStart::Version;
        }
    }
    for (const CGivenOption& option : commandLine.options) {
        if (option.name == "--autoplay") {
            options.autoplay = true;
        } else if (option.name == "--history") {
            options.history = true;
        } else if (option.name == "--quit-when-done") {
            options.quitWhenDone = true;
        } else if (option.name == "--bus") {
            // "--bus=" gives an empty value, which is refused here.
            if (option.value.empty()) {
                error = "--bus needs a folder";
                return EDemoStart::Error;
            }
            options.busDirectory = option.value;
        } else if (option.name == "--latency-ms") {
            bool ok = false;
            // toUInt fails on an empty or non-numeric value, e.g. "abc", which makes ok false.
            options.latencyMs = QString::fromStdString(option.value).toUInt(&ok);
            if (!ok) {
                error = "--latency-ms needs a number of milliseconds, not '" + option.value + "'";
                return EDemoStart::Error;
            }
        } else if (option.name == "--gamepad") {
            // The settings are checked on a throwaway options object so that a bad one is reported
            // before any display is opened. main applies them again to each gamepad.
            CEmulatorOptions probe;  // judged before the window needs a display
            if (!ApplyGamepadSettings(option.value, probe, error)) {
                error = "--gamepad " + option.value + ": " + error;
                return EDemoStart::Error;
            }
            options.gamepadSettings.push_back(option.value);
        } else if (option.name == "--gamepads") {
            bool ok = false;
            // The number is still checked when --gamepad is also given, although then it is not
            // used.
            options.gamepads = QString::fromStdString(option.value).toInt(&ok);
            if (!ok || options.gamepads < 1 || options.gamepads > 4) {
                error = "--gamepads needs a number from 1 to 4, not '" + option.value + "'";
                return EDemoStart::Error;
            }
        }
    }
    // Checked after all options are read, so the order of --autoplay and --quit-when-done does not
    // matter.
    if (options.quitWhenDone && !options.autoplay) {
        error = "--quit-when-done needs --autoplay";
        return EDemoStart::Error;
    }
    // The limit is checked after the loop, so each of the settings has been validated before the
    // count is.
    if (options.gamepadSettings.size() > 8) {
        error = "--gamepad may be given up to 8 times";
        return EDemoStart::Error;
    }
    return EDemoStart::Run;
}

// SIGTERM and SIGINT end the demo as closing its window does, so that its private bus goes.
int g_signalPipe[2] = {-1, -1};

// The handler only writes one byte to the non-blocking pipe, so it never waits; the quit itself
// happens in the event loop when the notifier sees the byte.
void OnEndSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

// When pipe2 fails, no handler is installed and the signals keep their default action.
void QuitOnEndSignals(QCoreApplication& application) {
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    // The notifier is a child of the application, which deletes it.
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application,
                     [] { QCoreApplication::quit(); });
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// Checks the dialog every 100 ms. Once a run has ended with an outcome, it only waits (and with
// quitWhenDone it exits when no return is awaited), so the button is never clicked again. Before
// that, it clicks the update button when no run is active, the gamepad is identified and the
// button is enabled.
void Autoplay(CUpdateWindow& window, const std::string& package, bool quitWhenDone) {
    window.SetDialogAnswerer(AnswerEverythingWith(package));
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, quitWhenDone] {
        CUpdateDlg& dialog = window.Dialog();
        if (!dialog.IsRunActive() && dialog.LastRunOutcome() != ERunOutcome::None) {
            // A success counts once the gamepad is back from its restart with the image's version.
            if (quitWhenDone && !dialog.AwaitsReturn()) {
                poll->stop();
                // The exit code is 0 when LastRunTook() is true and 1 otherwise; exec() returns it
                // to main.
                QCoreApplication::exit(dialog.LastRunTook() ? 0 : 1);
            }
        } else if (!dialog.IsRunActive() && dialog.IsIdentified() &&
                   window.UpdateButton()->isEnabled()) {
            window.UpdateButton()->click();
        }
    });
    poll->start(100);
}

}  // namespace

int main(int argc, char** argv) {
    // Before the QApplication, which needs a display.
    CDemoOptions parsed;
    std::string error;
    // Parsing comes before the QApplication, so help, version and errors need no display.
    switch (ParseOptions(argc, argv, parsed, error)) {
        case EDemoStart::Help:
            std::fputs(kUsage, stdout);
            return 0;
        case EDemoStart::Version:
            std::printf("kestrix-update-demo %s\n", KESTRIX_VERSION);
            return 0;
        case EDemoStart::Error:
            std::fprintf(stderr, "kestrix-update-demo: %s\n\n%s", error.c_str(), kUsage);
            return 2;
        case EDemoStart::Run:
            break;
    }
    const CDemoOptions& options = parsed;
    // The guard lives only while the QApplication is constructed and is destroyed right after.
    std::optional<CDisplayStartGuard> displayStart(std::in_place, "kestrix-update-demo");
    QApplication application(argc, argv);
    displayStart.reset();
    QuitOnEndSignals(application);
    const CTempFolder privateBus("kestrix-demo-bus");
    const std::string bus = options.busDirectory.empty() ? privateBus.Path() : options.busDirectory;
    // An empty path or one that is not a directory ends the demo with code 2 before any gamepad
    // exists.
    if (bus.empty() || !std::filesystem::is_directory(bus)) {
        std::fprintf(stderr, "kestrix-update-demo: the bus directory %s does not exist.\n",
                     bus.c_str());
        return 2;
    }

    // The first gamepad is "pad", the others "pad2", "pad3" and so on, unless named.
    const int count = options.gamepadSettings.empty()
                          ? options.gamepads
                          : static_cast<int>(options.gamepadSettings.size());
    std::vector<std::unique_ptr<CGamepadEmulator>> gamepads;
    for (int i = 1; i <= count; ++i) {
        CEmulatorOptions gamepadOptions;
        gamepadOptions.busDirectory = bus;
        // i 1 gives "pad", and i 2 gives "pad2".
        gamepadOptions.name = i == 1 ? "pad" : "pad" + std::to_string(i);
        gamepadOptions.version = 123;
        gamepadOptions.revision = 5;
        gamepadOptions.latencyMs = options.latencyMs;
        gamepadOptions.restartInto = ERestartInto::UpdateMode;
        // The defaults above are set first, so the settings override only what they name.
        if (!options.gamepadSettings.empty() &&
            !ApplyGamepadSettings(options.gamepadSettings[i - 1], gamepadOptions, error)) {
            std::fprintf(stderr, "kestrix-update-demo: --gamepad %s: %s\n\n%s",
                         options.gamepadSettings[i - 1].c_str(), error.c_str(), kUsage);
            return 2;
        }
        gamepads.push_back(std::make_unique<CGamepadEmulator>(gamepadOptions));
    }

    // The gamepads exist but are not started yet; with --bus they are never started.
    CVirtualBusBackend backend(bus);
    // Read once, before the window that uses it: the administrator's word holds for every
    // update of this window.
    const CUpdatePolicy policy = LoadUpdatePolicy();
    CUpdateWindow window(backend);
    const std::unique_ptr<CHistoryStore> history =
        options.history ? CHistoryStore::ForThisUser() : nullptr;
    if (history) {
        window.Dialog().UseHistory(*history, "kestrix-update-demo");
    }
    // The connection is queued, so quit runs after the finished signal's other handlers.
    QObject::connect(&window, &QDialog::finished, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (options.busDirectory.empty()) {
        // Starts the gamepads 1.2 s after launch, on the private bus only. The lambda holds the
        // vector by reference, which is valid because it lives until main returns. A failed start
        // is reported, but the window stays open.
        QTimer::singleShot(1200, &window, [&gamepads] {
            for (const auto& gamepad : gamepads) {
                std::string error;
                if (!gamepad->Start(&error)) {
                    std::fprintf(stderr,
                                 "kestrix-update-demo: the emulated gamepad cannot start: %s\n",
                                 error.c_str());
                }
            }
        });
    }
    if (options.autoplay) {
        // The package is expected next to the program, as kestrix-sample.dat.
        Autoplay(window, GetProgramFolder() + "/kestrix-sample.dat", options.quitWhenDone);
    }
    // The request holds policy by address; policy lives until main returns.
    window.Dialog().SetRunRequest({true, true, &policy});
    window.Dialog().OnInitDialog();
    window.show();
    const int result = application.exec();
    // The emulators are stopped however the event loop ended: window closed, signal, or exit from
    // autoplay.
    for (const auto& gamepad : gamepads) {
        gamepad->Stop();
    }
    return result;
}
