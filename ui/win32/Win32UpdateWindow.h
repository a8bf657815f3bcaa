#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>

#include "app/DialogAnswerer.h"
#include "app/UpdateDlg.h"
#include "common/WindowsApi.h"
#include "ui/win32/DeviceEventWatch.h"
#include "update/ProgressModel.h"
#include "update/UpdateView.h"

// The update window on Windows: the dialog template IDD_KESTRIX_UPDATE of the program's
// resources (progress bar, instructions, success label, update button) around the dialog's
// logic, which it builds with itself as the view and the backend it is given. The thread that
// calls Run is the window thread; it is also the window that receives device notifications.
class CWin32UpdateWindow : public CUpdateView {
public:
    explicit CWin32UpdateWindow(CHidBackend& backend);
    ~CWin32UpdateWindow() override;
    CWin32UpdateWindow(const CWin32UpdateWindow&) = delete;
    CWin32UpdateWindow& operator=(const CWin32UpdateWindow&) = delete;

    // Shows the window and runs it on this thread until it has closed. 0, or -1 when the
    // window could not be made (no dialog resource in the program).
    int Run();

    CUpdateDlg& Dialog() { return *m_dlg; }
    // The window while it exists, else null. Any thread.
    HWND Handle() const { return m_hwnd; }

    // Installs answers for the message boxes and the file chooser (see CDialogAnswerer). The
    // product program never installs one. Before Run.
    void SetDialogAnswerer(CDialogAnswerer answerer) { m_answerer = std::move(answerer); }
    // Runs `task` on the window thread every `periodMs` while the window is shown, from the
    // end of its start-up on. Before Run.
    void SetPeriodicTask(UINT periodMs, std::function<void()> task);
    // Clicks the update button as a user would; nothing when it is disabled. Window thread.
    void ClickUpdateButton();

    // CUpdateView
    void SetTitle(const std::string& title) override;
    void EnableUpdateButton(bool enabled) override;
    void SetProgress(int position, uint32_t bytesDone, uint32_t bytesTotal) override;
    void ShowSuccessLabel(bool shown) override;
    void ShowBusy(bool busy) override;
    void ShowNotice(const std::string& text) override;
    EMessageBoxAnswer MessageBox(const std::string& text, const std::string& caption,
                                 EMessageBoxButtons buttons) override;
    void ErrorBox(const std::string& text, const std::string& caption) override;
    void DismissMessageBox() override;
    std::optional<std::string> ChooseFile(const std::string& folder, const std::string& filterName,
                                          const std::string& pattern) override;
    void DebugOutput(const std::string& text) override;
    // The debugger output costs nothing without a debugger listening: always wanted.
    bool WantsDebugOutput() const override { return true; }
    void RunOnWindowThread(const std::function<void()>& task) override;
    void CloseWindow() override;

    // CNotifyWindow
    void* NativeWindowHandle() const override { return m_hwnd; }
    void WatchDeviceEvents(CHotplugMonitor& monitor) override;
    void ForgetDeviceEvents(CHotplugMonitor& monitor) override;

private:
    // Private messages of the window.
    static constexpr UINT kRunTaskMessage = WM_APP + 1;       // lParam: CWindowTask*
    static constexpr UINT kCloseMessage = WM_APP + 2;         // CloseWindow
    static constexpr UINT kDeviceEventsMessage = WM_APP + 3;  // lParam: a hot-plug registration
    static constexpr UINT_PTR kPeriodicTimer = 1;

    // Work handed to the window thread without allocating: the progress of every block goes
    // this way.
    struct CWindowTask {
        void (*run)(void* work);
        void* work;
    };

    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool HandleCommand(WORD id, WORD code);
    void AnswerEndSession();
    void OnStartUp(HWND hwnd);
    void SetIcons();
    void CentreOnScreen();
    void CreateNoticeControl();
    void NameControlsForScreenReaders();
    // Tells screen readers that `control` has just appeared with something to read.
    static void Announce(HWND control);
    void LayOutNotice(const std::wstring& text);
    void FitTexts();
    bool PaintIconWhileMinimised();
    void RequestClose();
    void SetBusyState(bool busy);
    // The system's box owned by the window, counted among those the window thread waits in.
    int ShowSystemBox(const std::string& text, const std::string& caption, UINT flags);

    // Runs `work` on the window thread; from another thread the caller waits for it.
    template <typename Work>
    void OnWindowThread(Work&& work);

    std::unique_ptr<CUpdateDlg> m_dlg;
    std::atomic<HWND> m_hwnd{nullptr};
    std::atomic<DWORD> m_windowThreadId{0};
    std::atomic<bool> m_bClosed{false};  // once closed, operations have no window to act on
    HWND m_progress = nullptr;
    HWND m_updateButton = nullptr;
    HWND m_successLabel = nullptr;
    HWND m_notice = nullptr;
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
    RECT m_baseWindowRect{};  // the window's rectangle without a notice
    int m_noticeShift = 0;    // pixels a notice pushed them down
    int m_textShift = 0;      // pixels the instructions' text pushed the controls below down
    std::unique_ptr<CDeviceEventWatch> m_deviceEvents;
    CDialogAnswerer m_answerer;
    std::function<void()> m_periodicTask;
    UINT m_periodMs = 0;
    int m_openBoxes = 0;  // message boxes that the window thread waits in
    // The progress, the bar's busy state and the button state last set. Written on the window
    // thread; callers on other threads ask it to skip trips that change nothing.
    CProgressModel m_shown;
};

template <typename Work>
void CWin32UpdateWindow::OnWindowThread(Work&& work) {
    const HWND hwnd = m_hwnd;
    if (m_bClosed) {
        return;
    }
    if (hwnd == nullptr || ::GetCurrentThreadId() == m_windowThreadId) {
        work();
        return;
    }
    using CWork = std::remove_reference_t<Work>;
    CWindowTask task{[](void* pending) { (*static_cast<CWork*>(pending))(); },
                     const_cast<void*>(static_cast<const void*>(&work))};
    ::SendMessageW(hwnd, kRunTaskMessage, 0, reinterpret_cast<LPARAM>(&task));
}
