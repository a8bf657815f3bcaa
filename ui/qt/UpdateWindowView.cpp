#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <cstdio>

#include "ui/qt/FileFilter.h"
#include "ui/qt/UpdateWindow.h"

void CUpdateWindow::SetTitle(const std::string& title) {
    OnWindowThread([this, &title] { setWindowTitle(QString::fromStdString(title)); });
}

// The transfer repeats both for every block. What is already shown needs no trip to the window
// thread: each trip allocates in Qt's queued call and costs the worker a wake-up of that thread.
void CUpdateWindow::EnableUpdateButton(bool enabled) {
    if (m_shownButtonEnabled == int{enabled}) {
        return;
    }
    OnWindowThread([this, enabled] {
        m_updateButton->setEnabled(enabled);
        m_shownButtonEnabled = int{enabled};
    });
}

void CUpdateWindow::SetProgress(int position, uint32_t, uint32_t) {
    if (m_shownProgress == position) {
        return;
    }
    OnWindowThread([this, position] {
        m_progress->setRange(0, 100);
        m_progress->setValue(position);
        m_shownProgress = position;
    });
}

void CUpdateWindow::ShowNotice(const std::string& text) {
    OnWindowThread([this, &text] {
        m_notice->setText(QString::fromStdString(text));
        m_notice->setVisible(!text.empty());
    });
}

void CUpdateWindow::ShowBusy(bool busy) {
    OnWindowThread([this, busy] {
        // A range of 0 to 0 is the bar's busy state.
        m_progress->setRange(0, busy ? 0 : 100);
        m_shownProgress = -1;
    });
}

void CUpdateWindow::DismissMessageBox() {
    if (m_openBox != nullptr) {
        m_openBox->reject();
    }
}

void CUpdateWindow::ShowSuccessLabel(bool shown) {
    OnWindowThread([this, shown] { m_successLabel->setVisible(shown); });
}

EMessageBoxAnswer CUpdateWindow::MessageBox(const std::string& text, const std::string& caption,
                                            EMessageBoxButtons buttons) {
    EMessageBoxAnswer answer = EMessageBoxAnswer::Cancel;
    OnWindowThread([&] {
        answer = m_answerer.messageBox ? m_answerer.messageBox(text, caption, buttons)
                                       : ShowMessageBox(text, caption, buttons);
    });
    return answer;
}

std::optional<std::string> CUpdateWindow::ChooseFile(const std::string& folder,
                                                     const std::string& filterName,
                                                     const std::string& pattern) {
    std::optional<std::string> chosen;
    OnWindowThread([&] {
        chosen = m_answerer.chooseFile ? m_answerer.chooseFile(folder, filterName, pattern)
                                       : ShowFileChooser(folder, filterName, pattern);
    });
    return chosen;
}

// Standard error is locked for each call, so this needs no trip to the window thread.
void CUpdateWindow::DebugOutput(const std::string& text) {
    std::fputs(text.c_str(), stderr);
}

void CUpdateWindow::RunOnWindowThread(const std::function<void()>& task) {
    OnWindowThread([&task] { task(); });
}

void CUpdateWindow::CloseWindow() {
    // The worker may be the caller and the window thread may be waiting for it: never close
    // synchronously.
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
}

EMessageBoxAnswer CUpdateWindow::ShowMessageBox(const std::string& text, const std::string& caption,
                                                EMessageBoxButtons buttons) {
    QMessageBox box(this);
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(QString::fromStdString(caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(text));
    if (buttons != EMessageBoxButtons::Ok) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(buttons == EMessageBoxButtons::OkCancel ? QMessageBox::Ok
                                                                     : QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    }
    QMessageBox* const outer = std::exchange(m_openBox, &box);
    box.exec();
    m_openBox = outer;
    const bool cancelled =
        buttons != EMessageBoxButtons::Ok && box.clickedButton() != box.button(QMessageBox::Ok);
    return cancelled ? EMessageBoxAnswer::Cancel : EMessageBoxAnswer::Ok;
}

std::optional<std::string> CUpdateWindow::ShowFileChooser(const std::string& folder,
                                                          const std::string& filterName,
                                                          const std::string& pattern) {
    QFileDialog chooser(
        this, QString(), QString::fromStdString(folder),
        BuildFileFilter(QString::fromStdString(filterName), QString::fromStdString(pattern)));
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return QFileInfo(chooser.selectedFiles().constFirst()).absoluteFilePath().toStdString();
}
