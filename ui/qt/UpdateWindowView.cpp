#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "ui/qt/Announce.h"
#include "ui/qt/FileFilter.h"
#include "ui/qt/UpdateWindow.h"

void CUpdateWindow::SetTitle(const std::string& title) {
    OnWindowThread([this, &title] { setWindowTitle(QString::fromStdString(title)); });
}

// The transfer repeats both for every block. What is already shown needs no trip to the window
// thread: each trip allocates in Qt's queued call and costs the worker a wake-up of that thread.
void CUpdateWindow::EnableUpdateButton(bool enabled) {
    if (m_shown.ShowsButton(enabled)) {
        return;
    }
    OnWindowThread([this, enabled] {
        // Disabling the button that has the focus leaves the window without one (it is the
        // only control that takes it); a keyboard user finds the focus back on it once it is
        // enabled again, as before the update or the removal that disabled it.
        if (!enabled && m_updateButton->hasFocus()) {
            m_bRefocusButton = true;
        }
        m_updateButton->setEnabled(enabled);
        if (enabled && std::exchange(m_bRefocusButton, false) && focusWidget() == nullptr) {
            m_updateButton->setFocus();
        }
        m_shown.ShowButton(enabled);
    });
}

void CUpdateWindow::SetProgress(int position, uint32_t bytesDone, uint32_t bytesTotal) {
    if (m_shown.ShowsProgress(position, bytesTotal)) {
        return;
    }
    OnWindowThread([this, position, bytesDone, bytesTotal] {
        m_progress->setRange(0, 100);
        m_progress->setValue(position);
        // While a transfer runs the bar says how far it is, as the toolkit's bars do.
        m_progress->setTextVisible(bytesTotal > 0);
        m_shown.ShowProgress(position, bytesDone, bytesTotal);
    });
}

void CUpdateWindow::ShowNotice(const std::string& text) {
    OnWindowThread([this, &text] {
        const QString shown = QString::fromStdString(text);
        const bool news = !shown.isEmpty() && (m_notice->isHidden() || m_notice->text() != shown);
        m_notice->setText(shown);
        m_notice->setVisible(!text.empty());
        LayOutControls();
        if (news) {
            Announce(*m_notice);
        }
    });
}

void CUpdateWindow::ShowBusy(bool busy) {
    OnWindowThread([this, busy] {
        // A range of 0 to 0 is the bar's busy state: the style moves a block to and fro. Ended
        // without a new position, the bar shows the one it showed before.
        if (m_shown.ShowBusy(busy)) {
            m_progress->setRange(0, busy ? 0 : 100);
            if (!busy) {
                m_progress->setValue(m_shown.PositionBeforeBusy());
            }
        }
    });
}

// The worker's boxes stay: what it waits for is the user's answer. A box taken away here
// hides at once; its exec() returns once every box shown over it has been answered.
void CUpdateWindow::DismissMessageBox() {
    OnWindowThread([this] {
        for (const COpenBox& open : m_openBoxes) {
            if (open.askedOnWindowThread) {
                open.box->reject();
            }
        }
    });
}

void CUpdateWindow::ShowSuccessLabel(bool shown) {
    OnWindowThread([this, shown] {
        const bool appears = shown && m_successLabel->isHidden();
        m_successLabel->setVisible(shown);
        if (appears) {
            Announce(*m_successLabel);
        }
    });
}

EMessageBoxAnswer CUpdateWindow::MessageBox(const std::string& text, const std::string& caption,
                                            EMessageBoxButtons buttons) {
    EMessageBoxAnswer answer = EMessageBoxAnswer::Cancel;
    const bool askedOnWindowThread = QThread::currentThread() == thread();
    OnWindowThread([&] {
        answer = m_answerer.messageBox
                     ? m_answerer.messageBox(text, caption, buttons)
                     : ShowMessageBox(text, caption, buttons, askedOnWindowThread);
    });
    return answer;
}

void CUpdateWindow::ErrorBox(const std::string& text, const std::string& caption) {
    const bool askedOnWindowThread = QThread::currentThread() == thread();
    OnWindowThread([&] {
        if (m_answerer.messageBox) {
            m_answerer.messageBox(text, caption, EMessageBoxButtons::Ok);
        } else {
            ShowMessageBox(text, caption, EMessageBoxButtons::Ok, askedOnWindowThread, true);
        }
    });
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

// Standard error is locked for each call, so this needs no trip to the window thread; one
// call writes its whole line.
void CUpdateWindow::DebugOutput(const std::string& text) {
    if (!m_bDebugOutput) {
        return;
    }
    if (!text.empty() && text.back() == '\n') {
        std::fputs(text.c_str(), stderr);
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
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

int CUpdateWindow::MessageBoxWidthFor(const QString& caption, const QFont& font) {
    // Title bars show their caption in a bold font, often a little larger than the dialog's,
    // beside an icon and up to three buttons, each about as wide as the bar is high.
    QFont titleFont = font;
    titleFont.setBold(true);
    titleFont.setPointSizeF(font.pointSizeF() * 1.1);
    const QFontMetrics metrics(titleFont);
    return metrics.horizontalAdvance(caption) + 8 * metrics.height();
}

EMessageBoxAnswer CUpdateWindow::ShowMessageBox(const std::string& text, const std::string& caption,
                                                EMessageBoxButtons buttons,
                                                bool askedOnWindowThread, bool error) {
    QMessageBox box(this);
    box.setIcon(buttons == EMessageBoxButtons::WarningYesNo ? QMessageBox::Warning
                : error                                     ? QMessageBox::Critical
                                                            : QMessageBox::NoIcon);
    box.setWindowTitle(QString::fromStdString(caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(text));
    // The button that answers Ok, and the one that the default, Escape and the close box give.
    QMessageBox::StandardButton yes = QMessageBox::Ok;
    QMessageBox::StandardButton no = QMessageBox::Ok;
    switch (buttons) {
        case EMessageBoxButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            box.setDefaultButton(QMessageBox::Ok);
            break;
        case EMessageBoxButtons::OkCancel:
        case EMessageBoxButtons::OkCancelDefaultCancel:
            no = QMessageBox::Cancel;
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.setDefaultButton(buttons == EMessageBoxButtons::OkCancel ? QMessageBox::Ok
                                                                         : QMessageBox::Cancel);
            break;
        case EMessageBoxButtons::WarningYesNo:
            yes = QMessageBox::Yes;
            no = QMessageBox::No;
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::No);
            break;
    }
    box.setEscapeButton(no);
    // Enter presses the button with the focus: that must be the default one.
    box.defaultButton()->setFocus();
    // A box sizes itself to its text; a short text would cut the caption in the title bar.
    // The button row is as wide as the caption needs, and the box with it.
    if (auto* buttonRow = box.findChild<QDialogButtonBox*>()) {
        const QMargins margins =
            box.layout() != nullptr ? box.layout()->contentsMargins() : QMargins();
        buttonRow->setMinimumWidth(MessageBoxWidthFor(box.windowTitle(), box.font()) -
                                   margins.left() - margins.right());
    }
    m_openBoxes.push_back({&box, askedOnWindowThread});
    box.exec();
    m_openBoxes.erase(std::find_if(m_openBoxes.begin(), m_openBoxes.end(),
                                   [&box](const COpenBox& open) { return open.box == &box; }));
    const bool cancelled =
        buttons != EMessageBoxButtons::Ok && box.clickedButton() != box.button(yes);
    return cancelled ? EMessageBoxAnswer::Cancel : EMessageBoxAnswer::Ok;
}

namespace {
// Grows the chooser by `missing` pixels, as far as the screen allows.
void WidenChooser(QFileDialog& chooser, int missing) {
    if (missing <= 0) {
        return;
    }
    int width = chooser.width() + missing;
    if (const QScreen* screen = chooser.screen()) {
        width = std::min(width, screen->availableGeometry().width());
    }
    chooser.resize(width, chooser.height());
}

// Before the chooser shows: its size and date columns as wide as a long size and a date in
// this locale need (the chooser starts them narrower), and the chooser wider by as much.
void SizeChooserColumns(QFileDialog& chooser) {
    auto* view = chooser.findChild<QTreeView*>();
    if (view == nullptr) {
        return;
    }
    const QFontMetrics metrics(view->font());
    const int padding = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) +
                        metrics.averageCharWidth();
    const QLocale locale = QLocale::system();
    const QString samples[] = {
        {},
        locale.formattedDataSize(Q_INT64_C(1023) * 1024 * 1024 + 1023 * 1024),
        {},
        locale.toString(QDateTime(QDate(2026, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat),
    };
    QHeaderView* header = view->header();
    int added = 0;
    for (int column = 1; column < std::min(header->count(), 4); ++column) {
        if (samples[column].isEmpty()) {
            continue;
        }
        const int needed = metrics.horizontalAdvance(samples[column]) + padding;
        if (header->sectionSize(column) < needed) {
            added += needed - header->sectionSize(column);
            header->resizeSection(column, needed);
        }
    }
    WidenChooser(chooser, added);
}

// Once a folder's entries are read: a column still narrower than its contents is widened, and
// the chooser until all its columns show.
void FitChooserColumns(QFileDialog& chooser) {
    auto* view = chooser.findChild<QTreeView*>();
    if (view == nullptr || view->model() == nullptr) {
        return;
    }
    QHeaderView* header = view->header();
    for (int column = 1; column < header->count(); ++column) {
        const int needed =
            std::max(static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(column),
                     header->sectionSizeHint(column));
        if (!header->isSectionHidden(column) && header->sectionSize(column) < needed) {
            header->resizeSection(column, needed);
        }
    }
    WidenChooser(chooser, header->length() - view->viewport()->width());
}
}  // namespace

std::optional<std::string> CUpdateWindow::ShowFileChooser(const std::string& folder,
                                                          const std::string& filterName,
                                                          const std::string& pattern) {
    // A file to start at opens its folder with the file selected.
    const QFileInfo start(QString::fromStdString(folder));
    QFileDialog chooser(
        this, QString(), start.isFile() ? start.absolutePath() : start.filePath(),
        BuildFileFilter(QString::fromStdString(filterName), QString::fromStdString(pattern)));
    if (start.isFile()) {
        chooser.selectFile(start.fileName());
    }
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setViewMode(QFileDialog::Detail);
    // The size and date columns show in full: sized before the chooser shows, and checked
    // whenever a folder's entries have been read.
    SizeChooserColumns(chooser);
    if (auto* model = chooser.findChild<QFileSystemModel*>()) {
        connect(
            model, &QFileSystemModel::directoryLoaded, &chooser,
            [&chooser] { FitChooserColumns(chooser); }, Qt::QueuedConnection);
    }
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return QFileInfo(chooser.selectedFiles().constFirst()).absoluteFilePath().toStdString();
}
