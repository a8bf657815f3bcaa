// Kestrix Update for Windows: the update window over the system's HID devices.
#include <memory>

#include "device/SystemHidBackend.h"
#include "history/HistoryStore.h"
#include "ui/win32/ProgramText.h"
#include "ui/win32/Win32UpdateWindow.h"

int main() {
    const std::unique_ptr<CHidBackend> backend = MakeSystemHidBackend();
    const std::unique_ptr<CHistoryStore> history = CHistoryStore::ForThisUser();
    CWin32UpdateWindow window(*backend);
    if (history) {
        // The window has no console: its one warning goes where its debug output goes.
        SetHistoryWarningSink([&window](const std::string& text) { window.DebugOutput(text); });
        window.Dialog().UseHistory(*history, "kestrix-update");
    }
    if (window.Run() != 0) {
        TellUser("Kestrix Update: the window cannot be shown.\n", "Kestrix Update", true);
        return 1;
    }
    return 0;
}
