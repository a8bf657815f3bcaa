// The notice under the instructions: not part of the dialog template, and as tall as its text
// needs. While it is shown the success label, the button and the window move down to make room.
#include <algorithm>

#include "res/DialogLayout.h"
#include "ui/win32/NoticeLines.h"
#include "ui/win32/ResourceIds.h"
#include "ui/win32/Win32UpdateWindow.h"

namespace {
// `rect` in pixels of `dialog`, each value mapped on its own as the dialog manager maps a
// template's controls.
RECT ToPixels(HWND dialog, const CDialogRect& rect) {
    RECT mapped{rect.left, rect.top, rect.width, rect.height};
    ::MapDialogRect(dialog, &mapped);
    return mapped;  // left, top, width, height
}

void Place(HWND control, int left, int top, int width, int height) {
    ::SetWindowPos(control, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

std::wstring WindowText(HWND control) {
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The height that `text` needs in `control`'s font when broken into lines `width` wide.
int TextHeight(HWND control, const std::wstring& text, int width) {
    const HDC dc = ::GetDC(control);
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
    const HGDIOBJ previous = ::SelectObject(dc, font);
    RECT bounds{0, 0, width, 0};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &bounds,
                DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    ::SelectObject(dc, previous);
    ::ReleaseDC(control, dc);
    return bounds.bottom;
}

// The width of `text` on one line in `control`'s font.
int TextWidth(HWND control, const std::wstring& text) {
    const HDC dc = ::GetDC(control);
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
    const HGDIOBJ previous = ::SelectObject(dc, font);
    RECT bounds{0, 0, 0, 0};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &bounds,
                DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc, previous);
    ::ReleaseDC(control, dc);
    return bounds.right;
}

std::wstring TextOf(HWND control) {
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}
}  // namespace

// Longer texts (German, Russian) and taller glyphs (Chinese, Japanese, Korean) are never cut:
// the instructions take the height their text needs and push the label, the button and the
// window down; the success label spans the width when its text needs it.
void CWin32UpdateWindow::FitTexts() {
    const HWND info = ::GetDlgItem(m_hwnd, IDC_INFO_TEXT);
    const RECT area = ToPixels(m_hwnd, DialogLayout::kInstructions);
    const RECT label = ToPixels(m_hwnd, DialogLayout::kSuccessLabel);
    const RECT button = ToPixels(m_hwnd, DialogLayout::kUpdateButton);
    const int height = TextHeight(info, TextOf(info), area.right);
    m_textShift = std::max<int>(0, height - area.bottom);
    Place(info, area.left, area.top, area.right, area.bottom + m_textShift);
    const bool wide = TextWidth(m_successLabel, TextOf(m_successLabel)) > label.right;
    Place(m_successLabel, wide ? area.left : label.left, label.top + m_textShift,
          wide ? area.right : label.right, label.bottom);
    Place(m_updateButton, button.left, button.top + m_textShift, button.right, button.bottom);
    RECT window{};
    ::GetWindowRect(m_hwnd, &window);
    ::SetWindowPos(m_hwnd, nullptr, 0, 0, window.right - window.left,
                   window.bottom - window.top + m_textShift,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWin32UpdateWindow::CreateNoticeControl() {
    const RECT area = ToPixels(m_hwnd, DialogLayout::kNotice);
    m_notice = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_GROUP | SS_LEFT | SS_NOPREFIX,
                                 area.left, area.top, area.right, area.bottom, m_hwnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_NOTICE)),
                                 ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(m_notice, WM_SETFONT, ::SendMessageW(m_hwnd, WM_GETFONT, 0, 0), FALSE);
}

void CWin32UpdateWindow::LayOutNotice(const std::wstring& notice) {
    RECT area = ToPixels(m_hwnd, DialogLayout::kNotice);
    // Broken here, not by the control, which would break a package's path anywhere.
    const std::wstring text = BreakIntoLines(
        notice, area.right, [this](const std::wstring& line) { return TextWidth(m_notice, line); });
    RECT label{};
    RECT button{};
    ::GetWindowRect(m_successLabel, &label);
    ::GetWindowRect(m_updateButton, &button);
    ::MapWindowPoints(nullptr, m_hwnd, reinterpret_cast<POINT*>(&label), 2);
    ::MapWindowPoints(nullptr, m_hwnd, reinterpret_cast<POINT*>(&button), 2);
    // Where FitTexts put them: left, top, width, height, before any notice moved them.
    label = {label.left, label.top - m_noticeShift, label.right - label.left,
             label.bottom - label.top};
    button = {button.left, button.top - m_noticeShift, button.right - button.left,
              button.bottom - button.top};
    area.top += m_textShift;
    int shift = 0;
    if (!text.empty()) {
        const int height = std::max<int>(area.bottom, TextHeight(m_notice, text, area.right));
        const RECT gap = ToPixels(m_hwnd, {0, 2, 0, 0});
        shift = std::max<int>(0, area.top + height + gap.top - label.top);
        Place(m_notice, area.left, area.top, area.right, height);
    }
    const bool news =
        !text.empty() && (!::IsWindowVisible(m_notice) || WindowText(m_notice) != text);
    ::SetWindowTextW(m_notice, text.c_str());
    ::ShowWindow(m_notice, text.empty() ? SW_HIDE : SW_SHOW);
    if (news) {
        Announce(m_notice);
    }
    Place(m_successLabel, label.left, label.top + shift, label.right, label.bottom);
    Place(m_updateButton, button.left, button.top + shift, button.right, button.bottom);
    m_noticeShift = shift;
    RECT window{};
    ::GetWindowRect(m_hwnd, &window);
    ::SetWindowPos(m_hwnd, nullptr, 0, 0, window.right - window.left,
                   m_baseWindowRect.bottom - m_baseWindowRect.top + shift,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Controls that moved leave their old pixels behind (the label over the button, say) until
    // the dialog paints anew.
    ::RedrawWindow(m_hwnd, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
}
