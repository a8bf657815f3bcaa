#pragma once

#include <QDialog>
#include <QThread>
#include <map>
#include <memory>
#include <vector>

#include "app/DialogAnswerer.h"
#include "app/UpdateDlg.h"
#include "update/ProgressModel.h"
#include "update/UpdateView.h"

class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QSocketNotifier;

// The update window: the progress bar, the instructions, the success label and the update
// button, around the dialog's logic. It builds its CUpdateDlg with itself as the view and the
// backend it is given. The program creates the QApplication; the thread that creates the
// window is its window thread.
class CUpdateWindow : public QDialog, public CUpdateView {
    Q_OBJECT

public:
    explicit CUpdateWindow(CHidBackend& backend, QWidget* parent = nullptr);
    ~CUpdateWindow() override;
    CUpdateWindow(const CUpdateWindow&) = delete;
    CUpdateWindow& operator=(const CUpdateWindow&) = delete;

    CUpdateDlg& Dialog() { return *m_dlg; }

    // Installs answers for the message boxes and the file chooser (see CDialogAnswerer). The
    // product program never installs one.
    void SetDialogAnswerer(CDialogAnswerer answerer);

    // The smallest width a message box gets so that a window manager's title bar shows its
    // caption in full (with the title bar's icon and buttons beside it).
    static int MessageBoxWidthFor(const QString& caption, const QFont& font);

    QProgressBar* ProgressBar() const { return m_progress; }
    QPushButton* UpdateButton() const { return m_updateButton; }
    QLabel* SuccessLabel() const { return m_successLabel; }
    QLabel* InstructionLabel() const { return m_instructions; }
    QLabel* NoticeLabel() const { return m_notice; }

    // CUpdateView. DismissMessageBox takes away the boxes that the window thread itself asked
    // (the stop question), never one that the worker waits for, even when one of those lies
    // over it. DebugOutput writes to standard error, one line each, only when the environment
    // variable KESTRIX_DEBUG is set (when the window is made) to something other than "" or "0".
    void SetTitle(const std::string& title) override;
    void EnableUpdateButton(bool enabled) override;
    void SetProgress(int position, uint32_t bytesDone, uint32_t bytesTotal) override;
    void ShowSuccessLabel(bool shown) override;
    void ShowNotice(const std::string& text) override;
    void ShowBusy(bool busy) override;
    void DismissMessageBox() override;
    EMessageBoxAnswer MessageBox(const std::string& text, const std::string& caption,
                                 EMessageBoxButtons buttons) override;
    void ErrorBox(const std::string& text, const std::string& caption) override;
    std::optional<std::string> ChooseFile(const std::string& folder, const std::string& filterName,
                                          const std::string& pattern) override;
    void DebugOutput(const std::string& text) override;
    bool WantsDebugOutput() const override { return m_bDebugOutput; }
    void RunOnWindowThread(const std::function<void()>& task) override;
    void CloseWindow() override;

    // CNotifyWindow
    void WatchDeviceEvents(CHotplugMonitor& monitor) override;
    void ForgetDeviceEvents(CHotplugMonitor& monitor) override;

public slots:
    // Escape, Enter away from the button, the close box and CloseWindow() all end here.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    // Places the controls: the template's layout, and while a notice is shown, the notice as
    // a paragraph under the instructions with the success label, the button and the window's
    // height moved down by what it needs.
    void LayOutControls();
    void FitTexts(QRect& instructions, QRect& success, QRect& button, QSize& client) const;
    void DrainDeviceEvents(CHotplugMonitor& monitor);
    // `error`: a box with the one button OK that shows the error icon.
    EMessageBoxAnswer ShowMessageBox(const std::string& text, const std::string& caption,
                                     EMessageBoxButtons buttons, bool askedOnWindowThread,
                                     bool error = false);
    std::optional<std::string> ShowFileChooser(const std::string& folder,
                                               const std::string& filterName,
                                               const std::string& pattern);

    // Runs `work` on the window thread; from another thread the caller waits for it.
    template <typename Work>
    void OnWindowThread(Work&& work);

    QProgressBar* m_progress = nullptr;
    QLabel* m_instructions = nullptr;
    QLabel* m_successLabel = nullptr;
    QLabel* m_notice = nullptr;
    // The message boxes shown, innermost last: each box's exec() runs inside the one before.
    struct COpenBox {
        QMessageBox* box;
        bool askedOnWindowThread;  // false: a worker waits for its answer
    };
    std::vector<COpenBox> m_openBoxes;
    QPushButton* m_updateButton = nullptr;
    CDialogAnswerer m_answerer;
    std::map<CHotplugMonitor*, QSocketNotifier*> m_deviceNotifiers;
    bool m_bShownBefore = false;
    bool m_bRefocusButton = false;  // the button lost the focus by being disabled
    const bool m_bDebugOutput;
    // The progress, the bar's busy state and the button state last set through the view.
    // Written on the window thread; callers on other threads ask it to skip trips that change
    // nothing.
    CProgressModel m_shown;
    std::unique_ptr<CUpdateDlg> m_dlg;
};

template <typename Work>
void CUpdateWindow::OnWindowThread(Work&& work) {
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(this, std::forward<Work>(work), Qt::BlockingQueuedConnection);
}
