// Kestrix Update for Windows: the update window over the system's HID devices.
#include <memory>

#include "device/SystemHidBackend.h"
#include "ui/win32/ProgramText.h"
#include "ui/win32/Win32UpdateWindow.h"

int main() {
    const std::unique_ptr<CHidBackend> backend = MakeSystemHidBackend();
    CWin32UpdateWindow window(*backend);
    if (window.Run() != 0) {
        TellUser("Kestrix Update: the window cannot be shown.\n", "Kestrix Update", true);
        return 1;
    }
    return 0;
}
