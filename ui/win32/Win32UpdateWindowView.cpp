// The view's operations: each is carried out on the window thread, the caller waiting.
// First, so that the common controls' header sees the API that it extends.
#include "common/WindowsApi.h"

#include <commctrl.h>

#include "common/WideText.h"
#include "ui/win32/NativeDialogs.h"
#include "ui/win32/Win32UpdateWindow.h"

void CWin32UpdateWindow::SetTitle(const std::string& title) {
    OnWindowThread([this, &title] { ::SetWindowTextW(m_hwnd, Utf8ToWide(title).c_str()); });
}

// The transfer repeats both for every block. What is already shown needs no trip to the
// window thread, which would cost the worker a wake-up of that thread each time.
void CWin32UpdateWindow::EnableUpdateButton(bool enabled) {
    if (m_shown.ShowsButton(enabled)) {
        return;
    }
    OnWindowThread([this, enabled] {
        ::EnableWindow(m_updateButton, enabled ? TRUE : FALSE);
        m_shown.ShowButton(enabled);
    });
}

void CWin32UpdateWindow::SetProgress(int position, uint32_t bytesDone, uint32_t bytesTotal) {
    if (m_shown.ShowsProgress(position, bytesTotal)) {
        return;
    }
    OnWindowThread([this, position, bytesDone, bytesTotal] {
        SetBusyState(false);
        ::SendMessageW(m_progress, PBM_SETPOS, static_cast<WPARAM>(position), 0);
        m_shown.ShowProgress(position, bytesDone, bytesTotal);
    });
}

void CWin32UpdateWindow::ShowBusy(bool busy) {
    OnWindowThread([this, busy] { SetBusyState(busy); });
}

// The marquee needs the bar's PBS_MARQUEE style; without it the bar shows its position again.
// Ending the marquee and dropping the style repaint nothing, nor does a position that has not
// changed: the bar is painted anew, or the moving block stays where it was last drawn.
void CWin32UpdateWindow::SetBusyState(bool busy) {
    if (!m_shown.ShowBusy(busy)) {
        return;
    }
    const LONG_PTR style = ::GetWindowLongPtrW(m_progress, GWL_STYLE);
    ::SetWindowLongPtrW(m_progress, GWL_STYLE, busy ? style | PBS_MARQUEE : style & ~PBS_MARQUEE);
    ::SendMessageW(m_progress, PBM_SETMARQUEE, busy ? TRUE : FALSE, 30);
    if (!busy) {
        ::SendMessageW(m_progress, PBM_SETRANGE32, 0, 100);
        ::InvalidateRect(m_progress, nullptr, TRUE);
    }
}

void CWin32UpdateWindow::ShowSuccessLabel(bool shown) {
    OnWindowThread([this, shown] {
        const bool appears = shown && !::IsWindowVisible(m_successLabel);
        ::ShowWindow(m_successLabel, shown ? SW_SHOW : SW_HIDE);
        if (appears) {
            Announce(m_successLabel);
        }
    });
}

void CWin32UpdateWindow::ShowNotice(const std::string& text) {
    OnWindowThread([this, &text] { LayOutNotice(Utf8ToWide(text)); });
}

EMessageBoxAnswer CWin32UpdateWindow::MessageBox(const std::string& text,
                                                 const std::string& caption,
                                                 EMessageBoxButtons buttons) {
    EMessageBoxAnswer answer = EMessageBoxAnswer::Cancel;
    OnWindowThread([&] {
        if (m_answerer.messageBox) {
            answer = m_answerer.messageBox(text, caption, buttons);
            return;
        }
        answer = MessageBoxAnswer(buttons, ShowSystemBox(text, caption, MessageBoxFlags(buttons)));
    });
    return answer;
}

void CWin32UpdateWindow::ErrorBox(const std::string& text, const std::string& caption) {
    OnWindowThread([&] {
        if (m_answerer.messageBox) {
            m_answerer.messageBox(text, caption, EMessageBoxButtons::Ok);
        } else {
            ShowSystemBox(text, caption, MB_OK | MB_ICONERROR);
        }
    });
}

int CWin32UpdateWindow::ShowSystemBox(const std::string& text, const std::string& caption,
                                      UINT flags) {
    ++m_openBoxes;
    const int result =
        ::MessageBoxW(m_hwnd, Utf8ToWide(text).c_str(), Utf8ToWide(caption).c_str(), flags);
    --m_openBoxes;
    return result;
}

void CWin32UpdateWindow::DismissMessageBox() {
    OnWindowThread([this] {
        const HWND box = m_openBoxes > 0 ? FindOwnedMessageBox(m_hwnd) : nullptr;
        if (box != nullptr) {
            // A Yes/No box takes no IDCANCEL: it is answered No. A box with only OK has no
            // Cancel to choose: IDCANCEL ends it as its close box does.
            const bool yesNo = ::GetDlgItem(box, IDNO) != nullptr;
            ::PostMessageW(box, WM_COMMAND, yesNo ? IDNO : IDCANCEL, 0);
        }
    });
}

std::optional<std::string> CWin32UpdateWindow::ChooseFile(const std::string& folder,
                                                          const std::string& filterName,
                                                          const std::string& pattern) {
    std::optional<std::string> chosen;
    OnWindowThread([&] {
        chosen = m_answerer.chooseFile ? m_answerer.chooseFile(folder, filterName, pattern)
                                       : ShowOpenFileChooser(m_hwnd, folder, filterName, pattern);
    });
    return chosen;
}

// The system serialises the debugger output itself: no trip to the window thread.
void CWin32UpdateWindow::DebugOutput(const std::string& text) {
    ::OutputDebugStringW(Utf8ToWide(text).c_str());
}

void CWin32UpdateWindow::RunOnWindowThread(const std::function<void()>& task) {
    OnWindowThread([&task] { task(); });
}

void CWin32UpdateWindow::CloseWindow() {
    // The worker may be the caller, and the window thread may be waiting for it: post, never
    // send.
    if (const HWND hwnd = m_hwnd) {
        ::PostMessageW(hwnd, kCloseMessage, 0, 0);
    }
}

void CWin32UpdateWindow::WatchDeviceEvents(CHotplugMonitor& monitor) {
    OnWindowThread([this, &monitor] {
        if (m_deviceEvents) {
            m_deviceEvents->Watch(monitor);
        }
    });
}

void CWin32UpdateWindow::ForgetDeviceEvents(CHotplugMonitor& monitor) {
    OnWindowThread([this, &monitor] {
        if (m_deviceEvents) {
            m_deviceEvents->Forget(monitor);
        }
    });
}
