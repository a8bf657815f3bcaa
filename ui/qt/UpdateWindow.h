#pragma once

#include <QDialog>
#include <QThread>
#include <atomic>
#include <map>
#include <memory>

#include "app/UpdateDlg.h"
#include "ui/qt/DialogAnswerer.h"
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

    QProgressBar* ProgressBar() const { return m_progress; }
    QPushButton* UpdateButton() const { return m_updateButton; }
    QLabel* SuccessLabel() const { return m_successLabel; }
    QLabel* InstructionLabel() const { return m_instructions; }
    QLabel* NoticeLabel() const { return m_notice; }

    // CUpdateView
    void SetTitle(const std::string& title) override;
    void EnableUpdateButton(bool enabled) override;
    void SetProgress(int position, uint32_t bytesDone, uint32_t bytesTotal) override;
    void ShowSuccessLabel(bool shown) override;
    void ShowNotice(const std::string& text) override;
    void ShowBusy(bool busy) override;
    void DismissMessageBox() override;
    EMessageBoxAnswer MessageBox(const std::string& text, const std::string& caption,
                                 EMessageBoxButtons buttons) override;
    std::optional<std::string> ChooseFile(const std::string& folder, const std::string& filterName,
                                          const std::string& pattern) override;
    void DebugOutput(const std::string& text) override;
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
    void DrainDeviceEvents(CHotplugMonitor& monitor);
    EMessageBoxAnswer ShowMessageBox(const std::string& text, const std::string& caption,
                                     EMessageBoxButtons buttons);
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
    QMessageBox* m_openBox = nullptr;  // the box the window thread waits in, if any
    QPushButton* m_updateButton = nullptr;
    CDialogAnswerer m_answerer;
    std::map<CHotplugMonitor*, QSocketNotifier*> m_deviceNotifiers;
    bool m_bShownBefore = false;
    // The progress and the button state last set through the view (-1: none yet). Written on
    // the window thread; callers on other threads read them to skip trips that change nothing.
    std::atomic<int> m_shownProgress{-1};
    std::atomic<int> m_shownButtonEnabled{-1};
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
