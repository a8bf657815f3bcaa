// Kestrix Update for Windows: the update window over the system's HID devices.
#include <memory>

#include "device/SystemHidBackend.h"
#include "history/HistoryStore.h"
#include "ui/win32/ProgramText.h"
#include "ui/win32/Win32UpdateWindow.h"
#include "update/UpdatePolicy.h"

namespace {
constexpr const char* kCaption = "Kestrix Update";
constexpr const char* kUsage =
    "Usage: kestrix-update [--help] [--version]\n\n"
    "Shows the Kestrix Update window, which puts new firmware on the Kestrix USB gamepad:\n"
    "move the gamepad's mode switch to 'D', connect it, click \"USB Update\" and choose the\n"
    "firmware package.\n\n"
    "  --help, -h, /?   show this text and end\n"
    "  --version        show the program's version and end\n";

// --help and --version are answered without a window, as on Linux: in the console that
// started the program, else in a message box. -1: no option asked to end, show the window.
int AnswerCommandLine() {
    for (const std::string& argument : ProgramArguments()) {
        if (argument == "--help" || argument == "-h" || argument == "/?") {
            TellUser(std::string(kUsage) + "\n" + DescribePolicy(LoadUpdatePolicy()) + "\n",
                     kCaption, false);
            return 0;
        }
        if (argument == "--version") {
            TellUser(std::string("kestrix-update ") + KESTRIX_VERSION + "\n", kCaption, false);
            return 0;
        }
        TellUser("kestrix-update: unknown option '" + argument + "'\n\n" + kUsage, kCaption, true);
        return 2;
    }
    return -1;
}
}  // namespace

int main() {
    if (const int ended = AnswerCommandLine(); ended >= 0) {
        return ended;
    }
    // Read once, before the window that uses it: the administrator's word holds for every
    // update of this window.
    const CUpdatePolicy policy = LoadUpdatePolicy();
    const std::unique_ptr<CHidBackend> backend = MakeSystemHidBackend();
    const std::unique_ptr<CHistoryStore> history = CHistoryStore::ForThisUser();
    CWin32UpdateWindow window(*backend);
    if (history) {
        // The window has no console: its one warning goes where its debug output goes.
        SetHistoryWarningSink([&window](const std::string& text) { window.DebugOutput(text); });
        window.Dialog().UseHistory(*history, "kestrix-update");
    }
    window.Dialog().SetRunRequest({true, true, &policy});
    if (window.Run() != 0) {
        TellUser("Kestrix Update: the window cannot be shown.\n", kCaption, true);
        return 1;
    }
    return 0;
}
