/*
 * Builds a test rig: a gamepad is made from fixed firmware options that the caller's hook may
 * change, then the update window is made over that gamepad's backend, and the window's Run loop
 * starts on a thread of its own. The constructor returns only once the window has a handle and is
 * visible, so tests can query its controls at once. The destructor posts WM_CLOSE only while the
 * ended event is still unset, then joins the thread and checks Run's result. The helpers read
 * window text as UTF-8, map control rectangles into client coordinates and poll conditions every
 * 20 ms.
 */
#include "WindowRig.h"

#include <gtest/gtest.h>

#include "common/WideText.h"

namespace {
std::unique_ptr<CInProcessGamepad> MakeGamepad(
    const std::function<void(CEmulatorOptions&)>& configure) {
    // The defaults come first and `configure` runs after them, so a test's hook can override any
    // of them. A failure is only reported through a non-fatal EXPECT, and the null pointer is
    // still returned.
    CEmulatorOptions options;
    options.version = 123;
    options.revision = 5;
    options.restartInto = ERestartInto::UpdateMode;
    options.restartPauseMs = 50;
    if (configure) {
        configure(options);
    }
    std::string error;
    auto gamepad = MakeInProcessGamepad(options, &error);
    EXPECT_NE(gamepad, nullptr) << error;
    return gamepad;
}

std::string WindowText(HWND window) {
    // GetWindowTextW cuts longer texts at 1023 characters. The zeroed buffer keeps the result
    // terminated even when the call fails.
    wchar_t text[1024] = {};
    ::GetWindowTextW(window, text, 1024);
    return WideToUtf8(text);
}
}  // namespace

CWindowRig::CWindowRig(bool pluggedIn, const std::function<void(CWin32UpdateWindow&)>& prepare,
                       const std::function<void(CEmulatorOptions&)>& configure)
    : m_gamepad(MakeGamepad(configure)), m_ended(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!pluggedIn) {
        m_gamepad->Unplug();
    }
    // The window is made after any unplug, so it starts out without a gamepad.
    m_window = std::make_unique<CWin32UpdateWindow>(m_gamepad->Backend());
    if (prepare) {
        prepare(*m_window);
    }
    m_thread = std::thread([this] {
        // The result is stored before the event is set; the destructor reads it only after join.
        m_runResult = m_window->Run();
        ::SetEvent(m_ended);
    });
    WaitFor([this] { return Hwnd() != nullptr && ::IsWindowVisible(Hwnd()); });
}

CWindowRig::~CWindowRig() {
    // A zero timeout checks whether Run has already returned without waiting. WM_CLOSE is posted
    // only when it has not.
    if (const HWND hwnd = Hwnd();
        hwnd != nullptr && !WaitUntilClosed(std::chrono::milliseconds(0))) {
        ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    }
    m_thread.join();
    m_window.reset();
    ::CloseHandle(m_ended);
    EXPECT_EQ(m_runResult, 0);
}

std::string CWindowRig::Title() const {
    return WindowText(Hwnd());
}

std::string CWindowRig::Text(int id) const {
    return WindowText(Control(id));
}

RECT CWindowRig::ClientRect(int id) const {
    RECT rect{};
    ::GetWindowRect(Control(id), &rect);
    ::MapWindowPoints(HWND_DESKTOP, Hwnd(), reinterpret_cast<POINT*>(&rect), 2);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

RECT CWindowRig::ToPixels(int left, int top, int width, int height) const {
    RECT rect{left, top, width, height};
    ::MapDialogRect(Hwnd(), &rect);
    return rect;
}

bool CWindowRig::WaitFor(const std::function<bool()>& condition,
                         std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        // The deadline is checked only after the condition fails, so the condition is always
        // evaluated at least once.
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool CWindowRig::WaitForTitle(const std::string& title) {
    return WaitFor([&] { return Title() == title; });
}

bool CWindowRig::WaitUntilClosed(std::chrono::milliseconds timeout) {
    return ::WaitForSingleObject(m_ended, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}
