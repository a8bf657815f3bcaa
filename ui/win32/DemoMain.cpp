// The update window with an emulated gamepad in this process, plugged in a moment after start,
// and the sample package next to the program: the whole job on Windows without hardware.
#include <memory>
#include <string>
#include <vector>

#include "emulator/GamepadSettings.h"
#include "emulator/InProcessGamepadSet.h"
#include "history/HistoryStore.h"
#include "ui/win32/DemoOptions.h"
#include "ui/win32/ProgramText.h"
#include "ui/win32/Win32UpdateWindow.h"
#include "update/ProgramFolder.h"
#include "update/UpdatePolicy.h"

namespace {
constexpr const char* kCaption = "Kestrix Update demo";
constexpr UINT kTickMs = 100;
constexpr int kPlugInTick = 12;  // 1.2 s after the window's start-up

// What the demo does at each tick of the window's timer: plug the gamepad in once, and with
// --autoplay click the button and end when asked.
class CDemoDriver {
public:
    CDemoDriver(CWin32UpdateWindow& window, CInProcessGamepadSet& gamepads,
                const CDemoOptions& options)
        : m_window(window), m_gamepads(gamepads), m_options(options) {}

    void Tick() {
        if (++m_ticks == kPlugInTick) {
            for (size_t i = 0; i < m_gamepads.Size(); ++i) {
                m_gamepads.Gamepad(i).PlugIn();
            }
        }
        if (!m_options.autoplay || m_bClosing) {
            return;
        }
        CUpdateDlg& dialog = m_window.Dialog();
        if (dialog.IsRunActive()) {
            return;
        }
        if (dialog.LastRunOutcome() != ERunOutcome::None) {
            // A success counts once the gamepad is back from its restart with the image's version.
            if (m_options.quitWhenDone && !dialog.AwaitsReturn()) {
                m_exitCode = dialog.LastRunTook() ? 0 : 1;
                m_bClosing = true;
                m_window.CloseWindow();
            }
        } else if (dialog.IsIdentified()) {
            m_window.ClickUpdateButton();
        }
    }

    int ExitCode() const { return m_exitCode; }

private:
    CWin32UpdateWindow& m_window;
    CInProcessGamepadSet& m_gamepads;
    CDemoOptions m_options;
    int m_ticks = 0;
    int m_exitCode = 0;
    bool m_bClosing = false;
};

void AnswerEverything(CWin32UpdateWindow& window, const std::string& package) {
    window.SetDialogAnswerer(AnswerEverythingWith(package));
}
}  // namespace

int main() {
    std::string error;
    const std::optional<CDemoOptions> options = ParseDemoOptions(ProgramArguments(), &error);
    if (!options) {
        TellUser("kestrix-update-demo: " + error + ".\n\n" + kDemoUsage, kCaption, true);
        return 2;
    }
    if (options->help) {
        TellUser(kDemoUsage, kCaption, false);
        return 0;
    }
    // The first gamepad is "pad", the others "pad2", "pad3" and so on, unless named.
    const std::vector<std::string> settingsList =
        options->gamepads.empty() ? std::vector<std::string>{""} : options->gamepads;
    std::vector<CEmulatorOptions> gamepadOptions(settingsList.size());
    for (size_t i = 0; i < settingsList.size(); ++i) {
        CEmulatorOptions& o = gamepadOptions[i];
        o.name = i == 0 ? "pad" : "pad" + std::to_string(i + 1);
        o.version = 123;
        o.revision = 5;
        o.latencyMs = options->latencyMs;
        o.restartInto = ERestartInto::UpdateMode;
        if (!settingsList[i].empty() && !ApplyGamepadSettings(settingsList[i], o, error)) {
            TellUser("kestrix-update-demo: --gamepad " + settingsList[i] + ": " + error + ".\n\n" +
                         kDemoUsage,
                     kCaption, true);
            return 2;
        }
    }
    CInProcessGamepadSet gamepads(gamepadOptions);
    if (!gamepads.Start(&error)) {
        TellUser("kestrix-update-demo: the emulated gamepad cannot start: " + error + "\n",
                 kCaption, true);
        return 1;
    }
    for (size_t i = 0; i < gamepads.Size(); ++i) {
        gamepads.Gamepad(i).Unplug();  // plugged in by the driver, as a user would after start
    }

    const std::unique_ptr<CHistoryStore> history =
        options->history ? CHistoryStore::ForThisUser() : nullptr;
    // Read once, before the window that uses it: the administrator's word holds for every
    // update of this window.
    const CUpdatePolicy policy = LoadUpdatePolicy();
    CWin32UpdateWindow window(gamepads);
    if (history) {
        SetHistoryWarningSink([&window](const std::string& text) { window.DebugOutput(text); });
        window.Dialog().UseHistory(*history, "kestrix-update-demo");
    }
    window.Dialog().SetRunRequest({true, true, &policy});
    CDemoDriver driver(window, gamepads, *options);
    window.SetPeriodicTask(kTickMs, [&driver] { driver.Tick(); });
    if (options->autoplay) {
        AnswerEverything(window, GetProgramFolder() + "\\kestrix-sample.dat");
    }
    if (window.Run() != 0) {
        TellUser("kestrix-update-demo: the window cannot be shown.\n", kCaption, true);
        return 1;
    }
    return driver.ExitCode();
}
