/*
 * Drives CUpdateWindow's modal dialogs (message boxes, the error box and the file chooser) and
 * BuildFileFilter through Qt's own widgets. MessageBox and ChooseFile block in the dialog's event
 * loop, so each test schedules its actions beforehand with WhenShown or WhenReady. These are
 * polling timers that fire from inside that loop and act once. Several tests call MessageBox from
 * a std::thread to check how a worker's box and the window thread's question coexist under
 * DismissMessageBox. The last window test shows that an answerer set with SetDialogAnswerer is
 * asked in place of the real dialogs.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <functional>
#include <thread>

#include "TestBackends.h"
#include "ui/qt/FileFilter.h"
#include "ui/qt/UpdateWindow.h"

namespace {
// Acts on the next modal dialog of type `Dialog` once it is shown, from within its own loop.
template <typename Dialog>
void WhenShown(std::function<void(Dialog&)> act) {
    // The timer is created on the heap with no parent and deletes itself with deleteLater once it
    // has acted. The caller's frame is blocked in the dialog's loop at that time.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        // Until the dialog is up, activeModalWidget is null or of another type, and the timer
        // simply fires again 10 ms later.
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            // The timer stops before act runs. act may spin a nested loop (QTest::qWait) in which
            // a still-running timer would fire and act a second time.
            poll->stop();
            poll->deleteLater();
            act(*dialog);
        }
    });
    poll->start();
}

// Once `ready` holds, from within whatever loop runs then, does `act` once.
void WhenReady(std::function<bool()> ready, std::function<void()> act) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, ready, act] {
        // The connection is direct, so ready and act run on the thread that created the timer,
        // which is the thread calling WhenReady, never on a worker.
        if (ready()) {
            poll->stop();
            poll->deleteLater();
            act();
        }
    });
    poll->start();
}

// Searches all top-level widgets rather than only the active modal one, because with two boxes up
// the tests need either one by its text. Hidden boxes with the same text are passed over.
QMessageBox* ShownBoxWithText(const QString& text) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible() && box->text() == text) {
            return box;
        }
    }
    return nullptr;
}

// A key as a person types it: to the widget with the focus.
void TypeKey(QMessageBox& box, Qt::Key key) {
    QWidget* focused = QApplication::focusWidget();
    // When nothing has the focus, the key goes to the box itself, so keyClick always gets a
    // widget.
    QTest::keyClick(focused != nullptr ? focused : &box, key);
}

// ClickOk and ClickCancel click Yes and No on a Yes/No question.
enum class EUserAction { ClickOk, ClickCancel, PressEscape, PressEnter, CloseBox };

// One row of the message box table: the button set passed to MessageBox, what the simulated user
// does, and the answer MessageBox must return for it.
struct CMessageBoxCase {
    const char* name;
    EMessageBoxButtons buttons;
    EUserAction action;
    EMessageBoxAnswer expected;
};

TEST(CUpdateWindowDialogs, MessageBoxAnswersAsTheUserChose) {
    const CMessageBoxCase cases[] = {
        {"Ok", EMessageBoxButtons::Ok, EUserAction::ClickOk, EMessageBoxAnswer::Ok},
        {"Ok box, Escape", EMessageBoxButtons::Ok, EUserAction::PressEscape, EMessageBoxAnswer::Ok},
        {"Ok box, closed", EMessageBoxButtons::Ok, EUserAction::CloseBox, EMessageBoxAnswer::Ok},
        {"Ok of two", EMessageBoxButtons::OkCancel, EUserAction::ClickOk, EMessageBoxAnswer::Ok},
        {"Cancel", EMessageBoxButtons::OkCancel, EUserAction::ClickCancel,
         EMessageBoxAnswer::Cancel},
        {"Escape", EMessageBoxButtons::OkCancel, EUserAction::PressEscape,
         EMessageBoxAnswer::Cancel},
        {"closed", EMessageBoxButtons::OkCancel, EUserAction::CloseBox, EMessageBoxAnswer::Cancel},
        {"Ok box, Enter", EMessageBoxButtons::Ok, EUserAction::PressEnter, EMessageBoxAnswer::Ok},
        {"Enter", EMessageBoxButtons::OkCancel, EUserAction::PressEnter, EMessageBoxAnswer::Ok},
        // An older image: Enter takes the default, Cancel; only a click on Ok installs it.
        {"Cancel first, Enter", EMessageBoxButtons::OkCancelDefaultCancel, EUserAction::PressEnter,
         EMessageBoxAnswer::Cancel},
        {"Cancel first, Ok", EMessageBoxButtons::OkCancelDefaultCancel, EUserAction::ClickOk,
         EMessageBoxAnswer::Ok},
        // A question whose Yes cannot be taken back: a stray Enter must not answer it Yes.
        {"Yes/No, Enter", EMessageBoxButtons::WarningYesNo, EUserAction::PressEnter,
         EMessageBoxAnswer::Cancel},
        {"Yes", EMessageBoxButtons::WarningYesNo, EUserAction::ClickOk, EMessageBoxAnswer::Ok},
        {"No", EMessageBoxButtons::WarningYesNo, EUserAction::ClickCancel,
         EMessageBoxAnswer::Cancel},
        {"Yes/No, Escape", EMessageBoxButtons::WarningYesNo, EUserAction::PressEscape,
         EMessageBoxAnswer::Cancel},
        {"Yes/No, closed", EMessageBoxButtons::WarningYesNo, EUserAction::CloseBox,
         EMessageBoxAnswer::Cancel},
    };
    CEmptyCountingBackend backend;
    // One window serves every case. MessageBox returns only once the box is answered, so each
    // case's box is gone before the next case starts.
    CUpdateWindow window(backend);
    for (const CMessageBoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool yesNo = c.buttons == EMessageBoxButtons::WarningYesNo;
        // WarningYesNo uses Yes and No where the other sets use Ok and Cancel; mapping both to yes
        // and no lets one switch drive every set.
        const QMessageBox::StandardButton yes = yesNo ? QMessageBox::Yes : QMessageBox::Ok;
        const QMessageBox::StandardButton no = yesNo ? QMessageBox::No : QMessageBox::Cancel;
        // For example, Ok gives Ok alone, OkCancelDefaultCancel gives Ok|Cancel, and WarningYesNo
        // gives Yes|No.
        const QMessageBox::StandardButtons expectedButtons =
            c.buttons == EMessageBoxButtons::Ok ? QMessageBox::Ok : yes | no;
        // Registered before MessageBox is called, because that call does not return until the box
        // closes. The references captured here stay valid, since this frame waits inside that
        // call.
        WhenShown<QMessageBox>([&](QMessageBox& box) {
            EXPECT_EQ(box.parentWidget(), &window);
            EXPECT_EQ(box.windowTitle(), "Caption");
            EXPECT_EQ(box.text(), "First line\nsecond line");
            EXPECT_EQ(box.icon(), yesNo ? QMessageBox::Warning : QMessageBox::NoIcon);
            EXPECT_EQ(box.standardButtons(), expectedButtons);
            // The Yes/No question and OkCancelDefaultCancel both make the negative button the
            // default, so Enter answers them Cancel.
            const bool noFirst = yesNo || c.buttons == EMessageBoxButtons::OkCancelDefaultCancel;
            const QMessageBox::StandardButton expectedDefault = noFirst ? no : QMessageBox::Ok;
            EXPECT_EQ(box.defaultButton(), box.button(expectedDefault));
            // Enter goes to the button with the focus: it must be the default one.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
            EXPECT_EQ(QApplication::focusWidget(), box.button(expectedDefault));
            switch (c.action) {
                case EUserAction::ClickOk:
                    box.button(yes)->click();
                    break;
                case EUserAction::ClickCancel:
                    box.button(no)->click();
                    break;
                case EUserAction::PressEscape:
                    TypeKey(box, Qt::Key_Escape);
                    break;
                case EUserAction::PressEnter:
                    TypeKey(box, Qt::Key_Return);
                    break;
                case EUserAction::CloseBox:
                    // close() acts as the title bar's close button: per the table, an Ok-only box
                    // then answers Ok and a two-button box answers Cancel.
                    box.close();
                    break;
            }
        });
        EXPECT_EQ(window.MessageBox("First line\nsecond line", "Caption", c.buttons), c.expected);
    }
}

// The success box's text is short; its caption must still show in the title bar.
TEST(CUpdateWindowDialogs, MessageBoxIsWideEnoughForItsCaption) {
    CEmptyCountingBackend backend;
    CUpdateWindow window(backend);
    const QString caption = "Kestrix Update v2.10";
    int width = 0;
    int needed = 0;
    // Width and need are read inside the box's loop, while the box is shown and laid out, and
    // compared after MessageBox returns.
    WhenShown<QMessageBox>([&](QMessageBox& box) {
        width = box.width();
        // MessageBoxWidthFor is measured in the box's own font, while the check below uses the
        // window's font made bold.
        needed = CUpdateWindow::MessageBoxWidthFor(caption, box.font());
        box.button(QMessageBox::Ok)->click();
    });
    window.MessageBox("\n Firmware upgraded! \n", caption.toStdString(), EMessageBoxButtons::Ok);
    QFont bold = window.font();
    bold.setBold(true);
    // The caption in a title bar's bold font, and room beside it for an icon and three buttons.
    EXPECT_GE(needed,
              QFontMetrics(bold).horizontalAdvance(caption) + 4 * QFontMetrics(bold).height());
    // The box may not shrink to its short text: it is at least as wide as the caption needs.
    EXPECT_GE(width, needed);
}

// The stop question asked on the window thread goes away when the core takes it away (the
// transfer has ended): it answers No, and the window thread goes on.
TEST(CUpdateWindowDialogs, DismissTakesAwayTheQuestionTheWindowThreadWaitsIn) {
    CEmptyCountingBackend backend;
    CUpdateWindow window(backend);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    bool wasShown = false;
    // Runs inside the question's loop. DismissMessageBox there hides the box at once, and
    // MessageBox then returns Cancel though nobody answered.
    WhenShown<QMessageBox>([&](QMessageBox& box) {
        wasShown = box.isVisible();
        window.DismissMessageBox();
        EXPECT_FALSE(box.isVisible());
    });
    EXPECT_EQ(window.MessageBox("Stop?", "Caption", EMessageBoxButtons::WarningYesNo),
              EMessageBoxAnswer::Cancel);
    EXPECT_TRUE(wasShown);
    // Once dismissed, no modal widget is left behind.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    window.DismissMessageBox();  // none shown: nothing to do
}

// The worker's box shown over the question (the success box at the end of the run): taking the
// question away leaves the worker's box, whose answer is still the user's.
TEST(CUpdateWindowDialogs, DismissLeavesTheBoxAWorkerWaitsFor) {
    CEmptyCountingBackend backend;
    CUpdateWindow window(backend);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    std::thread worker;
    std::atomic<bool> workerAnswered{false};
    EMessageBoxAnswer workerAnswer = EMessageBoxAnswer::Cancel;
    bool questionHidden = false;
    bool workerBoxStayed = false;
    // The worker starts only after the question is visible, so both boxes are up when
    // DismissMessageBox is called.
    WhenReady([] { return ShownBoxWithText("Stop?") != nullptr; },
              [&] {
                  // The worker blocks in MessageBox until its box is answered; workerAnswered
                  // tells the main thread when it has returned.
                  worker = std::thread([&] {
                      workerAnswer = window.MessageBox("Done", "Caption", EMessageBoxButtons::Ok);
                      workerAnswered = true;
                  });
                  // Nested poll: the worker's box appears some time after the thread starts, so
                  // the checks wait for it instead of running at once.
                  WhenReady([] { return ShownBoxWithText("Done") != nullptr; },
                            [&] {
                                QMessageBox* question = ShownBoxWithText("Stop?");
                                QMessageBox* done = ShownBoxWithText("Done");
                                window.DismissMessageBox();
                                questionHidden = question != nullptr && !question->isVisible();
                                // workerAnswered still false here means the worker was still
                                // waiting in its box when the question went.
                                workerBoxStayed = done->isVisible() && !workerAnswered;
                                done->button(QMessageBox::Ok)->click();
                            });
              });
    // Called after both timers are set up. It returns Cancel because the question was dismissed,
    // not answered.
    EXPECT_EQ(window.MessageBox("Stop?", "Caption", EMessageBoxButtons::WarningYesNo),
              EMessageBoxAnswer::Cancel);
    // qWaitFor keeps processing this thread's events while it waits, which the worker's box needs
    // in order to be clicked and closed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return workerAnswered.load(); }, 30000));
    // Joined only after the flag is set, once the worker has left MessageBox.
    worker.join();
    EXPECT_TRUE(questionHidden);
    EXPECT_TRUE(workerBoxStayed);
    EXPECT_EQ(workerAnswer, EMessageBoxAnswer::Ok);
}

// Only a worker's box is shown: taking away "the box the window thread waits in" finds none.
TEST(CUpdateWindowDialogs, DismissWithOnlyAWorkersBoxDoesNothing) {
    CEmptyCountingBackend backend;
    CUpdateWindow window(backend);
    // Written by the worker and read on this thread, hence atomic.
    std::atomic<bool> answered{false};
    bool stayed = false;
    EMessageBoxAnswer answer = EMessageBoxAnswer::Cancel;
    // The box's own loop runs the checks: this thread waits in it until it is answered.
    WhenReady([] { return ShownBoxWithText("Update?") != nullptr; },
              [&] {
                  // The only box here belongs to the worker, so this call should leave it shown.
                  window.DismissMessageBox();
                  // Gives anything DismissMessageBox queued 50 ms of event processing before the
                  // box is looked for again.
                  QTest::qWait(50);
                  QMessageBox* box = ShownBoxWithText("Update?");
                  stayed = box != nullptr && !answered;
                  if (box != nullptr) {
                      box->button(QMessageBox::Ok)->click();
                  }
              });
    std::thread worker([&] {
        answer = window.MessageBox("Update?", "Caption", EMessageBoxButtons::OkCancel);
        answered = true;
    });
    // The poll timer above fires during this wait, because qWaitFor processes events on this
    // thread.
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered.load(); }, 30000));
    worker.join();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(answer, EMessageBoxAnswer::Ok);
}

TEST(CUpdateWindowDialogs, FileChooserOffersOneFilterAndAnswersTheFullPath) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString firmware = folder.filePath("firmware.dat");
    // An empty file is enough: the chooser in ExistingFile mode only needs it to exist.
    QFile file(firmware);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    CEmptyCountingBackend backend;
    CUpdateWindow window(backend);
    // Both outcomes run against one window: an accepted chooser yields a path, a rejected one
    // yields no value.
    for (const bool choose : {true, false}) {
        SCOPED_TRACE(choose ? "chosen" : "cancelled");
        WhenShown<QFileDialog>([&](QFileDialog& chooser) {
            EXPECT_EQ(chooser.parentWidget(), &window);
            EXPECT_EQ(chooser.directory().absolutePath(), QDir(folder.path()).absolutePath());
            EXPECT_EQ(chooser.nameFilters(), QStringList{"File type(*.dat)"});
            EXPECT_EQ(chooser.fileMode(), QFileDialog::ExistingFile);
            if (choose) {
                chooser.selectFile(firmware);
                static_cast<QDialog&>(chooser).accept();  // the Open button's path
            } else {
                chooser.reject();
            }
        });
        const std::optional<std::string> chosen =
            window.ChooseFile(folder.path().toStdString(), "File type(*.dat)", "*.dat");
        if (choose) {
            ASSERT_TRUE(chosen.has_value());
            // Compared with the absolute path of the file, however the chooser spelled it.
            EXPECT_EQ(QString::fromStdString(*chosen), QFileInfo(firmware).absoluteFilePath());
        } else {
            EXPECT_FALSE(chosen.has_value());
        }
    }
}

// Started at a file (the package that the last update did not complete), the chooser opens its
// folder with that file selected.
TEST(CUpdateWindowDialogs, FileChooserStartedAtAFileSelectsIt) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // With two files present, the selection of firmware.dat cannot be explained by its being the
    // folder's only entry.
    for (const char* name : {"other.dat", "firmware.dat"}) {
        // Each QFile closes when it goes out of scope at the end of its iteration.
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString firmware = QFileInfo(folder.filePath("firmware.dat")).absoluteFilePath();
    CEmptyCountingBackend backend;
    CUpdateWindow window(backend);
    WhenShown<QFileDialog>([&](QFileDialog& chooser) {
        EXPECT_EQ(chooser.directory().absolutePath(), QFileInfo(firmware).absolutePath());
        EXPECT_EQ(chooser.selectedFiles(), QStringList{firmware});
        static_cast<QDialog&>(chooser).accept();
    });
    // Accepted without changes, the chooser answers the very file it was started at.
    EXPECT_EQ(window.ChooseFile(firmware.toStdString(), "Firmware packages (*.dat)", "*.dat"),
              std::optional<std::string>(firmware.toStdString()));
}

// An error is told in a box with the error icon and the one button OK.
TEST(CUpdateWindowDialogs, ErrorBoxShowsTheErrorIcon) {
    CEmptyCountingBackend backend;
    CUpdateWindow window(backend);
    bool shown = false;
    WhenShown<QMessageBox>([&](QMessageBox& box) {
        shown = true;
        EXPECT_EQ(box.icon(), QMessageBox::Critical);
        EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(box.windowTitle(), "Caption");
        EXPECT_EQ(box.text(), "The package cannot be read.");
        box.button(QMessageBox::Ok)->click();
    });
    // Only text and caption are passed; the checks in the lambda show that ErrorBox chooses the
    // icon and the single OK button itself.
    window.ErrorBox("The package cannot be read.", "Caption");
    EXPECT_TRUE(shown);
}

// The size, type and date columns show in full beside the name, once the folder is read.
TEST(CUpdateWindowDialogs, FileChooserShowsItsColumns) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath("kestrix-firmware-package-2.10.dat"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(132119, 'x'));  // shown as "129.02 KiB"
    file.close();

    CEmptyCountingBackend backend;
    CUpdateWindow window(backend);
    // For each column after the name: its width, the width its contents ask for, and its right
    // edge within the viewport.
    struct CColumn {
        int size, needed, right;
    };
    std::vector<CColumn> columns;
    int viewportWidth = 0;
    WhenShown<QFileDialog>([&](QFileDialog& chooser) {
        // The detail view is found by type among the chooser's children; without a QTreeView child
        // the assertion ends the lambda.
        auto* view = chooser.findChild<QTreeView*>();
        ASSERT_NE(view, nullptr);
        // The model fills from the folder asynchronously; a row count above zero means at least
        // the one file is listed.
        WhenReady(
            [view] {
                return view->model() != nullptr && view->model()->rowCount(view->rootIndex()) > 0;
            },
            [&chooser, view, &columns, &viewportWidth] {
                QTest::qWait(200);  // the chooser measures after the folder is read, and grows
                const QHeaderView* header = view->header();
                viewportWidth = view->viewport()->width();
                // Column 0 is the name, so columns 1 to 3 (size, type and date) give the three
                // entries expected below.
                for (int column = 1; column < header->count(); ++column) {
                    columns.push_back(
                        {header->sectionSize(column),
                         static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(column),
                         header->sectionViewportPosition(column) + header->sectionSize(column)});
                }
                // Rejecting ends the chooser's loop, so ChooseFile below returns.
                chooser.reject();
            });
    });
    window.ChooseFile(folder.path().toStdString(), "File type(*.dat)", "*.dat");
    ASSERT_EQ(columns.size(), 3u);
    for (size_t i = 0; i < columns.size(); ++i) {
        // A column narrower than its content would cut its text; one ending past the viewport
        // would need scrolling.
        EXPECT_GE(columns[i].size, columns[i].needed) << "column " << i + 1;
        EXPECT_LE(columns[i].right, viewportWidth) << "column " << i + 1;
    }
}

TEST(CUpdateWindowDialogs, AnswererReplacesTheRealDialogs) {
    CEmptyCountingBackend backend;
    CUpdateWindow window(backend);
    std::string askedFolder, askedFilter, askedPattern, askedText;
    // The first callback takes MessageBox's text, caption and buttons, the second ChooseFile's
    // folder, filter and pattern. No real dialog opens.
    window.SetDialogAnswerer(
        {[&](const std::string& text, const std::string&, EMessageBoxButtons) {
             askedText = text;
             return EMessageBoxAnswer::Cancel;
         },
         [&](const std::string& folder, const std::string& filter, const std::string& pattern) {
             askedFolder = folder;
             askedFilter = filter;
             askedPattern = pattern;
             return std::optional<std::string>("/bus/firmware.dat");
         }});
    EXPECT_EQ(window.MessageBox("Stop?", "Caption", EMessageBoxButtons::OkCancel),
              EMessageBoxAnswer::Cancel);
    EXPECT_EQ(askedText, "Stop?");
    EXPECT_EQ(window.ChooseFile("/opt/kestrix", "File type(*.dat)", "*.dat"),
              std::optional<std::string>("/bus/firmware.dat"));
    EXPECT_EQ(askedFolder, "/opt/kestrix");
    EXPECT_EQ(askedFilter, "File type(*.dat)");
    EXPECT_EQ(askedPattern, "*.dat");
}

TEST(CFileFilter, ShowsThePatternOnce) {
    // As the cases show, the pattern is appended in parentheses unless the name already ends with
    // that same pattern; a different pattern in parentheses does not count.
    const struct {
        const char* name;
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"File type(*.dat)", "*.dat", "File type(*.dat)"},
        {"File type", "*.dat", "File type(*.dat)"},
        {"Firmware (*.bin)", "*.dat", "Firmware (*.bin)(*.dat)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildFileFilter(c.name, c.pattern), c.expected) << c.name;
    }
}
}  // namespace
