// What screen readers and keyboard users need beyond the dialog template: a name for the
// progress bar, texts that show '&' instead of making mnemonics, and alerts when a notice or the
// success label appears. The update button stays the only control that takes the focus.
#include "common/WideText.h"
#include "ui/win32/ResourceIds.h"
#include "ui/win32/Win32UpdateWindow.h"
#include "update/TextTable.h"

namespace {
void AddStyle(HWND control, LONG_PTR style) {
    ::SetWindowLongPtrW(control, GWL_STYLE, ::GetWindowLongPtrW(control, GWL_STYLE) | style);
}
}  // namespace

void CWin32UpdateWindow::NameControlsForScreenReaders() {
    // A bar shows no text: screen readers name it after the static text just before it among
    // the dialog's children (its tab order). That label is the first child, of no size, so that
    // it shows nothing; the bar carries the name as its own text too.
    const std::wstring name = Utf8ToWide(LoadText(kTextProgressName));
    const HWND label = ::CreateWindowExW(
        0, L"STATIC", name.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0,
        m_hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PROGRESS_LABEL)),
        ::GetModuleHandleW(nullptr), nullptr);
    ::SetWindowPos(label, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::SetWindowTextW(m_progress, name.c_str());
    // Texts are shown as they are: a translation with '&' would otherwise underline a letter
    // whose key reaches no control.
    AddStyle(m_successLabel, SS_NOPREFIX);
    AddStyle(::GetDlgItem(m_hwnd, IDC_INFO_TEXT), SS_NOPREFIX);
}

void CWin32UpdateWindow::Announce(HWND control) {
    ::NotifyWinEvent(EVENT_SYSTEM_ALERT, control, OBJID_CLIENT, CHILDID_SELF);
}
