/*
 * Hosts CUpdateDlg in a modal Win32 dialog made from the resource template. Run passes `this`
 * through DialogBoxParamW. DialogProc keeps it in DWLP_USER at WM_INITDIALOG and routes every
 * later message to HandleMessage. OnStartUp fills the controls, then calls the dialog's
 * OnInitDialog and starts the periodic timer. Hot-plug events are drained from the watch and
 * resent as WM_DEVICECHANGE, so the dialog sees them as it sees the system's own. Every close
 * request goes through the dialog's OnCloseRequest, and m_bClosed is set once the window has
 * ended.
 */
#include "ui/win32/Win32UpdateWindow.h"

// First, so that the common controls' header sees the API that it extends.
#include "common/WindowsApi.h"

#include <commctrl.h>

#include "common/WideText.h"
#include "res/DialogLayout.h"
#include "ui/win32/ResourceIds.h"
#include "update/TextTable.h"

namespace {
void SetText(HWND control, const std::string& text) {
    ::SetWindowTextW(control, Utf8ToWide(text).c_str());
}

// The size comes from the system metric pair given, e.g. SM_CXICON and SM_CYICON for the large
// icon. The result is null when loading fails.
HICON LoadAppIcon(int metricX, int metricY) {
    return static_cast<HICON>(
        ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_KESTRIX_UPDATE), IMAGE_ICON,
                     ::GetSystemMetrics(metricX), ::GetSystemMetrics(metricY), LR_DEFAULTCOLOR));
}
}  // namespace

CWin32UpdateWindow::CWin32UpdateWindow(CHidBackend& backend)
    : m_dlg(std::make_unique<CUpdateDlg>(*this, backend)) {}

CWin32UpdateWindow::~CWin32UpdateWindow() {
    // The dialog first: it joins a worker, whose calls find the window closed and return.
    m_bClosed = true;
    m_dlg.reset();
    // Loaded without LR_SHARED, the icons belong to this object. They are destroyed after the
    // dialog, so nothing still uses them.
    for (HICON icon : {m_bigIcon, m_smallIcon}) {
        if (icon != nullptr) {
            ::DestroyIcon(icon);
        }
    }
}

int CWin32UpdateWindow::Run() {
    // The progress bar's class must be registered before the template creates the control.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    const INT_PTR result =
        ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_KESTRIX_UPDATE),
                          nullptr, &DialogProc, reinterpret_cast<LPARAM>(this));
    // Set once the dialog's message loop has ended.
    m_bClosed = true;
    // -1 means DialogBoxParamW failed. Every end through EndDialog here passes 0.
    return result == -1 ? -1 : 0;
}

// Must come before Run: OnStartUp starts the timer only when a task is already set.
void CWin32UpdateWindow::SetPeriodicTask(UINT periodMs, std::function<void()> task) {
    m_periodMs = periodMs;
    m_periodicTask = std::move(task);
}

void CWin32UpdateWindow::ClickUpdateButton() {
    // Does nothing before start-up, when the handle is still null, or while the button is
    // disabled.
    if (m_updateButton != nullptr && ::IsWindowEnabled(m_updateButton)) {
        ::SendMessageW(m_updateButton, BM_CLICK, 0, 0);
    }
}

INT_PTR CALLBACK CWin32UpdateWindow::DialogProc(HWND hwnd, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
    // WM_INITDIALOG's lParam is the value given to DialogBoxParamW, here `this`. Messages before
    // it find DWLP_USER still zero and get FALSE, which leaves them to default handling.
    if (message == WM_INITDIALOG) {
        auto* window = reinterpret_cast<CWin32UpdateWindow*>(lParam);
        ::SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        window->OnStartUp(hwnd);
        return TRUE;
    }
    auto* window = reinterpret_cast<CWin32UpdateWindow*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
    return window == nullptr ? FALSE : window->HandleMessage(message, wParam, lParam);
}

INT_PTR CWin32UpdateWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kRunTaskMessage: {
            const auto& task = *reinterpret_cast<const CWindowTask*>(lParam);
            task.run(task.work);
            return TRUE;
        }
        case kCloseMessage:
        case WM_CLOSE:
            RequestClose();
            return TRUE;
        case kDeviceEventsMessage:
            // Drain arms the watch again afterwards. Each event is sent synchronously, so the
            // dialog handles it before the next one is taken.
            m_deviceEvents->Drain(lParam, [this](EHotplugEvent event) {
                ::SendMessageW(m_hwnd, WM_DEVICECHANGE, DeviceChangeFor(event), 0);
            });
            return TRUE;
        // A dialog procedure returns a message's result through DWLP_MSGRESULT, so TRUE is the
        // answer given to a device-change query.
        case WM_DEVICECHANGE:
            m_dlg->OnDeviceChange(static_cast<uint32_t>(wParam), static_cast<uintptr_t>(lParam));
            ::SetWindowLongPtrW(m_hwnd, DWLP_MSGRESULT, TRUE);
            return TRUE;
        case WM_COMMAND:
            // Commands not handled return FALSE and get the default handling.
            return HandleCommand(LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
        case WM_TIMER:
            // Timers with other ids are ignored but still reported as handled.
            if (wParam == kPeriodicTimer && m_periodicTask) {
                m_periodicTask();
            }
            return TRUE;
        case WM_PAINT:
            // FALSE when not minimised lets the dialog paint normally.
            return PaintIconWhileMinimised() ? TRUE : FALSE;
        case WM_QUERYENDSESSION:
            AnswerEndSession();
            return TRUE;
        case WM_QUERYDRAGICON:
            // WM_QUERYDRAGICON is one of the messages whose result the dialog procedure returns
            // directly.
            return reinterpret_cast<INT_PTR>(m_smallIcon);
        // The timer and the watch end while the handle is still valid; the watch's destructor
        // disarms its waits.
        case WM_DESTROY:
            ::KillTimer(m_hwnd, kPeriodicTimer);
            m_deviceEvents.reset();
            return FALSE;
        default:
            return FALSE;
    }
}

// Log-off and shutdown ask first: during a transfer the answer is no, and the reason is what
// Windows shows the user beside the window; otherwise yes, and no reason is left behind.
void CWin32UpdateWindow::AnswerEndSession() {
    const bool transferring = m_dlg->IsTransferring();
    if (transferring) {
        ::ShutdownBlockReasonCreate(m_hwnd, Utf8ToWide(LoadText(kTextTransferGuardReason)).c_str());
    } else {
        ::ShutdownBlockReasonDestroy(m_hwnd);
    }
    ::SetWindowLongPtrW(m_hwnd, DWLP_MSGRESULT, transferring ? FALSE : TRUE);
}

bool CWin32UpdateWindow::HandleCommand(WORD id, WORD code) {
    switch (id) {
        case IDC_USB_UPDATE:
            if (code == BN_CLICKED) {
                m_dlg->OnUsbUpdate();
            }
            return true;
        case IDOK:
            // Enter: the dialog manager presses a focused button only when it looks like the
            // default one; the focused update button is always pressed, anything else closes.
            if (::GetFocus() == m_updateButton) {
                ClickUpdateButton();
            } else {
                RequestClose();
            }
            return true;
        case IDCANCEL:
            RequestClose();
            return true;
        default:
            return false;
    }
}

// The order matters to the dialog's logic: the controls hold their start-up texts and the bar
// its range before OnInitDialog sets the title, searches and identifies.
void CWin32UpdateWindow::OnStartUp(HWND hwnd) {
    m_hwnd = hwnd;
    m_windowThreadId = ::GetCurrentThreadId();
    // Made here because it needs the window's handle.
    m_deviceEvents = std::make_unique<CDeviceEventWatch>(hwnd, kDeviceEventsMessage);
    SetIcons();
    m_updateButton = ::GetDlgItem(hwnd, IDC_USB_UPDATE);
    m_progress = ::GetDlgItem(hwnd, IDC_PROGRESS);
    m_successLabel = ::GetDlgItem(hwnd, IDC_STATIC);
    ::ShowWindow(m_successLabel, SW_HIDE);
    SetText(m_successLabel, CUpdateDlg::LoadText(kTextFirmwareUpgraded));
    SetText(::GetDlgItem(hwnd, IDC_INFO_TEXT), CUpdateDlg::LoadText(kTextInstructions));
    ::SendMessageW(m_progress, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    ::SendMessageW(m_progress, PBM_SETPOS, 0, 0);
    SetText(m_updateButton, CUpdateDlg::LoadText(kTextUsbUpdate));
    CreateNoticeControl();
    NameControlsForScreenReaders();
    FitTexts();
    CentreOnScreen();
    ::GetWindowRect(hwnd, &m_baseWindowRect);
    m_dlg->OnInitDialog();
    // The timer starts only after OnInitDialog, so the first tick finds the dialog set up.
    if (m_periodicTask) {
        ::SetTimer(hwnd, kPeriodicTimer, m_periodMs, nullptr);
    }
}

void CWin32UpdateWindow::SetIcons() {
    m_bigIcon = LoadAppIcon(SM_CXICON, SM_CYICON);
    m_smallIcon = LoadAppIcon(SM_CXSMICON, SM_CYSMICON);
    ::SendMessageW(m_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_bigIcon));
    ::SendMessageW(m_hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));
}

void CWin32UpdateWindow::CentreOnScreen() {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    RECT window{};
    // On failure the window stays where the template put it.
    if (!::GetMonitorInfoW(::MonitorFromWindow(m_hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor) ||
        !::GetWindowRect(m_hwnd, &window)) {
        return;
    }
    // rcWork leaves out the taskbar. Example: a 1920-wide work area and a 400-wide window give a
    // left edge of 760.
    const RECT& area = monitor.rcWork;
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    ::SetWindowPos(m_hwnd, nullptr, area.left + (area.right - area.left - width) / 2,
                   area.top + (area.bottom - area.top - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Minimised, a dialog paints its icon itself, centred in what is left of its client area.
bool CWin32UpdateWindow::PaintIconWhileMinimised() {
    if (!::IsIconic(m_hwnd)) {
        return false;
    }
    PAINTSTRUCT paint{};
    const HDC dc = ::BeginPaint(m_hwnd, &paint);
    ::SendMessageW(m_hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client{};
    ::GetClientRect(m_hwnd, &client);
    const int iconWidth = ::GetSystemMetrics(SM_CXICON);
    const int iconHeight = ::GetSystemMetrics(SM_CYICON);
    ::DrawIcon(dc, (client.right - client.left - iconWidth + 1) / 2,
               (client.bottom - client.top - iconHeight + 1) / 2, m_bigIcon);
    ::EndPaint(m_hwnd, &paint);
    return true;
}

void CWin32UpdateWindow::RequestClose() {
    // When the dialog refuses, the window stays open.
    if (m_dlg->OnCloseRequest()) {
        ::EndDialog(m_hwnd, 0);
    }
}
