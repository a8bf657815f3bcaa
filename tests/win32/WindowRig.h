#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "common/WindowsApi.h"
#include "emulator/InProcessGamepad.h"
#include "ui/win32/Win32UpdateWindow.h"

// The Windows update window over an in-process emulated gamepad (firmware 1.23, rev 5), run on
// a window thread of its own while the test looks at it from outside, as another program
// would. Needs the program's dialog resources and a display.
class CWindowRig {
public:
    static constexpr std::chrono::milliseconds kGenerousWait{30000};

    // `pluggedIn`: whether the gamepad is there when the window starts. `prepare` runs before
    // the window starts (answers, tasks); `configure` before the gamepad is made (latency,
    // faults).
    explicit CWindowRig(bool pluggedIn = true,
                        const std::function<void(CWin32UpdateWindow&)>& prepare = {},
                        const std::function<void(CEmulatorOptions&)>& configure = {});
    // Closes the window if it is still open and waits for its thread.
    ~CWindowRig();

    CWin32UpdateWindow& Window() { return *m_window; }
    CInProcessGamepad& Gamepad() { return *m_gamepad; }
    HWND Hwnd() const { return m_window->Handle(); }
    HWND Control(int id) const { return ::GetDlgItem(Hwnd(), id); }

    std::string Title() const;
    std::string Text(int id) const;
    // The control's rectangle in the window's client coordinates: left, top, width, height.
    RECT ClientRect(int id) const;
    // `units` in pixels of the window, each value mapped on its own.
    RECT ToPixels(int left, int top, int width, int height) const;

    // Polls `condition` until it holds or the time is up.
    static bool WaitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = kGenerousWait);
    bool WaitForTitle(const std::string& title);
    // Waits until the window's thread has ended (the window closed); false when it has not.
    bool WaitUntilClosed(std::chrono::milliseconds timeout = kGenerousWait);

private:
    std::unique_ptr<CInProcessGamepad> m_gamepad;
    std::unique_ptr<CWin32UpdateWindow> m_window;
    std::thread m_thread;
    HANDLE m_ended = nullptr;  // set when Run has returned
    int m_runResult = 0;
};

// The title with the gamepad of the rig identified.
inline const std::string kIdentifiedTitle = "Kestrix Update v2.10 (GamePad V1.23  rev 5)";
inline const std::string kPlainTitle = "Kestrix Update v2.10";
