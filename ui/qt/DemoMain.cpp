// The update window on a private virtual HID bus, with an emulated gamepad that is plugged in a
// moment after start and a sample package next to the program: the whole job without hardware.

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "common/TempFolder.h"
#include "device/virtualbus/VirtualBusBackend.h"
#include "emulator/GamepadEmulator.h"
#include "ui/qt/UpdateWindow.h"
#include "update/ProgramFolder.h"

namespace {

struct CDemoOptions {
    std::string busDirectory;  // empty: a private bus with the emulated gamepad
    bool autoplay = false;
    bool quitWhenDone = false;
    uint32_t latencyMs = 0;
};

constexpr const char* kUsage =
    "Usage: kestrix-update-demo [--bus DIR] [--autoplay [--quit-when-done]] [--latency-ms MS]\n\n"
    "Shows the Kestrix Update window on a virtual HID bus. Without --bus it makes a private bus\n"
    "and plugs an emulated gamepad (firmware 1.23) into it a moment after start; the sample\n"
    "package lies next to the program, where the file chooser opens.\n\n"
    "  --bus DIR        use the bus in DIR instead, where another program plays the gamepad\n"
    "  --autoplay       click the update button once the gamepad is identified, choose the\n"
    "                   sample package and answer every question with OK\n"
    "  --quit-when-done with --autoplay: end once the update has ended, with exit code 0 when\n"
    "                   it succeeded and 1 when not\n"
    "  --latency-ms MS  the emulated gamepad answers each request after MS (a slower transfer)\n";

std::optional<CDemoOptions> ParseOptions(const QStringList& arguments) {
    CDemoOptions options;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == "--autoplay") {
            options.autoplay = true;
        } else if (arg == "--quit-when-done") {
            options.quitWhenDone = true;
        } else if ((arg == "--bus" || arg == "--latency-ms") && i + 1 < arguments.size()) {
            const QString value = arguments[++i];
            bool ok = true;
            if (arg == "--bus") {
                options.busDirectory = value.toStdString();
            } else {
                options.latencyMs = value.toUInt(&ok);
            }
            if (!ok || value.isEmpty()) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    return options;
}

void Autoplay(CUpdateWindow& window, const std::string& package, bool quitWhenDone) {
    CDialogAnswerer answerer;
    answerer.messageBox = [](const std::string&, const std::string&, EMessageBoxButtons) {
        return EMessageBoxAnswer::Ok;
    };
    answerer.chooseFile = [package](const std::string&, const std::string&, const std::string&) {
        return std::optional<std::string>(package);
    };
    window.SetDialogAnswerer(answerer);
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, quitWhenDone] {
        CUpdateDlg& dialog = window.Dialog();
        if (!dialog.IsRunActive() && dialog.LastRunOutcome() != ERunOutcome::None) {
            if (quitWhenDone) {
                poll->stop();
                QCoreApplication::exit(dialog.LastRunOutcome() == ERunOutcome::Succeeded ? 0 : 1);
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
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.contains("--help") || arguments.contains("-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const std::optional<CDemoOptions> options = ParseOptions(arguments);
    if (!options) {
        std::fprintf(stderr, "kestrix-update-demo: unknown or incomplete option.\n\n%s", kUsage);
        return 2;
    }
    const CTempFolder privateBus("kestrix-demo-bus");
    const std::string bus =
        options->busDirectory.empty() ? privateBus.Path() : options->busDirectory;
    if (bus.empty() || !std::filesystem::is_directory(bus)) {
        std::fprintf(stderr, "kestrix-update-demo: the bus directory %s does not exist.\n",
                     bus.c_str());
        return 2;
    }

    CEmulatorOptions gamepadOptions;
    gamepadOptions.busDirectory = bus;
    gamepadOptions.version = 123;
    gamepadOptions.revision = 5;
    gamepadOptions.latencyMs = options->latencyMs;
    gamepadOptions.restartInto = ERestartInto::UpdateMode;
    CGamepadEmulator gamepad(gamepadOptions);

    CVirtualBusBackend backend(bus);
    CUpdateWindow window(backend);
    QObject::connect(&window, &QDialog::finished, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (options->busDirectory.empty()) {
        QTimer::singleShot(1200, &window, [&gamepad] {
            std::string error;
            if (!gamepad.Start(&error)) {
                std::fprintf(stderr, "kestrix-update-demo: the emulated gamepad cannot start: %s\n",
                             error.c_str());
            }
        });
    }
    if (options->autoplay) {
        Autoplay(window, GetProgramFolder() + "/kestrix-sample.dat", options->quitWhenDone);
    }
    window.Dialog().OnInitDialog();
    window.show();
    const int result = application.exec();
    gamepad.Stop();
    return result;
}
