/*
 * Drives a real CUpdateWindow with Qt's test helpers to check its idle look, its layout in every
 * text language, notices, progress bar states, debug output, keys and close box, threading rules
 * and hot-plug wiring. Most tests start from the fixture's window on an empty virtual bus; others
 * build their own window on a counting backend, so they can see its searches and how it uses the
 * monitor. Calls made from a worker thread are checked by running the window thread's event loop
 * in qWaitFor until the worker sets an atomic flag, because the window carries those calls out on
 * its own thread while the worker waits.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <thread>

#include "TestBackends.h"
#include "device/virtualbus/VirtualBusBackend.h"
#include "ui/qt/UpdateWindow.h"
#include "update/TextCatalogue.h"
#include "update/TextTable.h"

namespace {
// An upper bound only: qWaitFor returns as soon as its condition holds, so a passing run does not
// wait this long.
constexpr int kGenerousWaitMs = 30000;

// The window as the program starts it, on a bus with nothing plugged in.
class CStartedWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_busDirectory.isValid());
        StartWindow();
    }

    // Replaces any earlier window, which lets the key test start each case from a fresh one;
    // OnInitDialog runs before show.
    void StartWindow() {
        m_window = std::make_unique<CUpdateWindow>(m_backend);
        m_window->Dialog().OnInitDialog();
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }

    QTemporaryDir m_busDirectory;
    // Declared after m_busDirectory, so the directory already exists and has its path when the
    // backend is built from it.
    CVirtualBusBackend m_backend{m_busDirectory.path().toStdString()};
    std::unique_ptr<CUpdateWindow> m_window;
};

TEST_F(CStartedWindowTest, ShowsTheIdleWindow) {
    const CUpdateWindow& window = *m_window;
    EXPECT_EQ(window.windowTitle(), "Kestrix Update v2.10");
    EXPECT_EQ(window.UpdateButton()->text(), "USB Update");
    EXPECT_FALSE(window.UpdateButton()->isEnabled());

    EXPECT_EQ(window.ProgressBar()->value(), 0);
    EXPECT_EQ(window.ProgressBar()->minimum(), 0);
    EXPECT_EQ(window.ProgressBar()->maximum(), 100);
    // The text stays hidden while idle; the percentage shows only during a transfer, as the bar
    // test checks.
    EXPECT_FALSE(window.ProgressBar()->isTextVisible());

    EXPECT_TRUE(window.SuccessLabel()->isHidden());
    EXPECT_EQ(window.SuccessLabel()->text(), "Firmware upgraded!");

    const QString instructions = window.InstructionLabel()->text();
    EXPECT_FALSE(instructions.contains('\r'));
    // Splitting on blank lines must give three paragraphs that start "1. ", "2. " and "3. ".
    const QStringList paragraphs = instructions.split("\n\n");
    ASSERT_EQ(paragraphs.size(), 3) << instructions.toStdString();
    for (int i = 0; i < paragraphs.size(); ++i) {
        EXPECT_TRUE(paragraphs[i].startsWith(QString("%1. ").arg(i + 1)))
            << paragraphs[i].toStdString();
    }

    // A minimum size equal to the maximum size means the window cannot be resized.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_EQ(window.size(), window.minimumSize());
    EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window.windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(window.windowIcon().isNull());
}

// Clipped or overlapping controls are the faults a font or layout change brings.
TEST_F(CStartedWindowTest, ControlsFitTheirTextsAndDoNotOverlap) {
    const CUpdateWindow& window = *m_window;
    const QLabel* instructions = window.InstructionLabel();
    // A height of 10000 leaves room for any wrapped text, so the height of the bounding rect is
    // what the label needs at its real width.
    const QRect needed = QFontMetrics(instructions->font())
                             .boundingRect(QRect(0, 0, instructions->width(), 10000),
                                           Qt::AlignLeft | Qt::TextWordWrap, instructions->text());
    EXPECT_LE(needed.height(), instructions->height());

    const QLabel* success = window.SuccessLabel();
    EXPECT_LE(QFontMetrics(success->font()).horizontalAdvance(success->text()), success->width());
    EXPECT_LE(QFontMetrics(success->font()).height(), success->height());
    const QPushButton* button = window.UpdateButton();
    EXPECT_LT(QFontMetrics(button->font()).horizontalAdvance(button->text()), button->width());

    const std::vector<const QWidget*> controls{window.ProgressBar(), instructions, success, button};
    for (size_t i = 0; i < controls.size(); ++i) {
        // The index in the message identifies the control: 0 bar, 1 instructions, 2 success label,
        // 3 button.
        EXPECT_TRUE(window.rect().contains(controls[i]->geometry())) << i;
        for (size_t j = i + 1; j < controls.size(); ++j) {
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                << i << " overlaps " << j;
        }
    }

    // Counts every child widget that can take focus; only the update button may, so keyboard focus
    // can land nowhere else.
    int focusable = 0;
    for (const QWidget* child : window.findChildren<QWidget*>()) {
        focusable += child->focusPolicy() != Qt::NoFocus ? 1 : 0;
    }
    EXPECT_EQ(focusable, 1);
    EXPECT_NE(button->focusPolicy(), Qt::NoFocus);
}

// In every language, longer texts (German, Russian) and CJK ones alike, the window shows each
// text in full: nothing cut, nothing overlapping, everything inside the window.
TEST(CUpdateWindowLanguages, EveryTextFitsInEveryLanguage) {
    QTemporaryDir busDirectory;
    CVirtualBusBackend backend{busDirectory.path().toStdString()};
    // The empty code comes first and stands for the default language, which is set again at the
    // end.
    std::vector<std::string> languages{""};
    for (const CTextCatalogue& catalogue : TextCatalogues()) {
        languages.emplace_back(catalogue.code);
    }
    for (const std::string& language : languages) {
        SCOPED_TRACE(language);
        // The window loads its texts when it is built, so each window is made after its language
        // is set.
        SetTextLanguage(language);
        CUpdateWindow window(backend);
        window.Dialog().OnInitDialog();
        // Showing the success label puts all four controls on screen, so the geometry of each one
        // is checked.
        window.ShowSuccessLabel(true);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QLabel* instructions = window.InstructionLabel();
        // Every translation keeps the numbering: its first two bytes are "1.".
        EXPECT_EQ(instructions->text().toStdString().substr(0, 2), "1.");
        EXPECT_LE(instructions->heightForWidth(instructions->width()), instructions->height());
        const QLabel* success = window.SuccessLabel();
        EXPECT_LE(success->sizeHint().width(), success->width());
        EXPECT_LE(success->sizeHint().height(), success->height());
        const QPushButton* button = window.UpdateButton();
        EXPECT_EQ(button->text().toStdString(), CUpdateDlg::LoadText(kTextUsbUpdate));
        EXPECT_LE(button->sizeHint().width(), button->width());
        EXPECT_LE(button->sizeHint().height(), button->height());
        const std::vector<const QWidget*> controls{window.ProgressBar(), instructions, success,
                                                   button};
        for (size_t i = 0; i < controls.size(); ++i) {
            EXPECT_TRUE(window.rect().contains(controls[i]->geometry())) << i;
            for (size_t j = i + 1; j < controls.size(); ++j) {
                EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                    << i << " overlaps " << j;
            }
        }
    }
    // Restores the default language, so later tests see the default texts.
    SetTextLanguage("");
}

// A notice is a paragraph under the instructions that the user must read in full: its label is
// as high as its wrapped text, nothing overlaps, and the window grows by what it needs.
TEST_F(CStartedWindowTest, NoticesShowInFullWithoutOverlapping) {
    CUpdateWindow& window = *m_window;
    const QSize plainSize = window.size();
    const QRect plainButton = window.UpdateButton()->geometry();
    window.ShowSuccessLabel(true);  // shown with the notice of several gamepads after an update
    for (const int text :
         {kTextAccessDeniedHint, kTextAccessRuleMissing, kTextAccessNoSeat,
          kTextAccessHeldElsewhere, kTextSeveralGamepads, kTextSeveralGamepadsAt}) {
        SCOPED_TRACE(text);
        window.ShowNotice(CUpdateDlg::LoadText(text));
        // Lets the layout take in the new text before any geometry is read.
        QApplication::processEvents();
        const QLabel* notice = window.NoticeLabel();
        EXPECT_TRUE(notice->isVisible());
        EXPECT_EQ(notice->text().toStdString(), CUpdateDlg::LoadText(text));
        EXPECT_TRUE(notice->wordWrap());
        EXPECT_LE(notice->heightForWidth(notice->width()), notice->height());
        const QRect needed = QFontMetrics(notice->font())
                                 .boundingRect(QRect(0, 0, notice->width(), 10000),
                                               Qt::AlignLeft | Qt::TextWordWrap, notice->text());
        EXPECT_LE(needed.height(), notice->height());
        EXPECT_LE(needed.width(), notice->width());

        const QLabel* instructions = window.InstructionLabel();
        EXPECT_LE(instructions->heightForWidth(instructions->width()), instructions->height());
        const std::vector<const QWidget*> controls{window.ProgressBar(), instructions, notice,
                                                   window.SuccessLabel(), window.UpdateButton()};
        for (size_t i = 0; i < controls.size(); ++i) {
            EXPECT_TRUE(window.rect().contains(controls[i]->geometry())) << i;
            for (size_t j = i + 1; j < controls.size(); ++j) {
                EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                    << i << " overlaps " << j;
            }
        }
        // The window stays fixed in size, as wide as the template, and keeps its margin under
        // the button.
        EXPECT_EQ(window.minimumSize(), window.maximumSize());
        EXPECT_EQ(window.width(), plainSize.width());
        EXPECT_GE(window.height(), plainSize.height());
        // The bottom margin stays as in the plain window, so all the height the notice adds lies
        // above the button.
        EXPECT_EQ(window.height() - window.UpdateButton()->geometry().bottom(),
                  plainSize.height() - plainButton.bottom());
    }
    // An empty notice must hide the label and bring back both the plain size and the button's
    // place.
    window.ShowNotice("");
    QApplication::processEvents();
    EXPECT_TRUE(window.NoticeLabel()->isHidden());
    EXPECT_EQ(window.size(), plainSize);
    EXPECT_EQ(window.UpdateButton()->geometry(), plainButton);
}

// While the gamepad erases its flash the bar is busy (a range of 0 to 0, which the style
// animates); SetProgress ends it, and so does ShowBusy(false), with the position shown before.
// Idle, the bar is an empty trough, not a white field that looks like a text box; while a
// transfer runs it says how far it is.
TEST_F(CStartedWindowTest, TheBarLooksLikeABarAndShowsItsPercentageDuringATransfer) {
    QProgressBar* bar = m_window->ProgressBar();
    // Compares the centre pixel of the idle bar with the Base colour a QLineEdit paints, so a bar
    // drawn like a text field fails.
    const QImage idle = bar->grab().toImage();
    QLineEdit field;
    EXPECT_NE(idle.pixelColor(idle.width() / 2, idle.height() / 2),
              field.palette().color(QPalette::Base));
    // The percent argument and 400 of 1000 both make 40, so the text is "40%" either way.
    m_window->SetProgress(40, 400, 1000);
    EXPECT_TRUE(bar->isTextVisible());
    EXPECT_EQ(bar->text(), "40%");
    m_window->SetProgress(0, 0, 0);
    EXPECT_FALSE(bar->isTextVisible());
}

TEST_F(CStartedWindowTest, BusyBarMovesUntilProgressIsSet) {
    CUpdateWindow& window = *m_window;
    QProgressBar* bar = window.ProgressBar();
    // Starts from position 0, so the checks below can see which position the end of the busy state
    // brings back.
    window.SetProgress(0, 0, 0);
    window.ShowBusy(true);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 0);
    // The style moves its block: two pictures of the bar a while apart differ.
    QTest::qWait(100);
    const QImage first = bar->grab().toImage();
    bool moved = false;
    // Up to 20 more pictures 100 ms apart, about two seconds in all, stopping at the first one
    // that differs from the first.
    for (int i = 0; i < 20 && !moved; ++i) {
        QTest::qWait(100);
        moved = bar->grab().toImage() != first;
    }
    EXPECT_TRUE(moved) << "the busy bar does not move";

    window.SetProgress(0, 0, 0);  // the same position as before the busy state
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 0);

    // Position 40 is set before the busy state, and ShowBusy(false) must bring it back: maximum
    // 100 and value 40.
    window.SetProgress(40, 0, 0);
    window.ShowBusy(true);
    EXPECT_EQ(bar->maximum(), 0);
    window.ShowBusy(false);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 40);

    // From the worker, as the core calls it: the window thread carries it out meanwhile.
    const auto onWorker = [](const std::function<void()>& call) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            call();
            done = true;
        });
        // Waiting in qWaitFor keeps the window thread's events running, which the worker's call
        // needs in order to finish; joining first would block that thread.
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, kGenerousWaitMs));
        worker.join();
    };
    onWorker([&] { window.ShowBusy(true); });
    EXPECT_EQ(bar->maximum(), 0);
    onWorker([&] { window.SetProgress(41, 0, 0); });
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 41);
}

// What standard error gets from DebugOutput while `value` is KESTRIX_DEBUG (nullptr: unset)
// when the window is made, and "+steps" when the window asks the update run for its steps.
std::string DebugOutputWith(const char* value, CHidBackend& backend) {
    if (value == nullptr) {
        qunsetenv("KESTRIX_DEBUG");
    } else {
        qputenv("KESTRIX_DEBUG", value);
    }
    CUpdateWindow window(backend);
    // Unset right away, so only this window's construction sees the value and later windows start
    // without it.
    qunsetenv("KESTRIX_DEBUG");
    // Flushes buffered output before descriptor 2 is swapped, so nothing written earlier lands in
    // the file.
    std::fflush(stderr);
    char path[] = "/tmp/kestrix-debug-output-XXXXXX";
    const int file = mkstemp(path);
    // Keeps the real standard error; dup2 points descriptor 2 at the temporary file until the
    // saved one is put back.
    const int saved = dup(STDERR_FILENO);
    dup2(file, STDERR_FILENO);
    window.DebugOutput("first");
    window.DebugOutput("second\n");
    // Output that is on must read "first\nsecond\n\n": "first" gets a newline, "second\n" keeps
    // its single one, and "" becomes a bare newline.
    window.DebugOutput("");
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string written(4096, '\0');
    // Reads up to 4096 bytes from offset 0; a failed pread returns -1, which is clamped to an
    // empty result.
    written.resize(
        static_cast<size_t>(std::max<ssize_t>(0, pread(file, written.data(), written.size(), 0))));
    close(file);
    unlink(path);
    // "+steps" reports WantsDebugOutput apart from what was written, so both effects of the
    // variable are checked together.
    return written + (window.WantsDebugOutput() ? "+steps" : "");
}

TEST(CUpdateWindowDebugOutput, GoesToStandardErrorOnlyWhenAskedOneLineEach) {
    CEmptyCountingBackend backend;
    // Unset, empty and "0" leave output and steps off, while "1" and "yes" both turn them on.
    EXPECT_EQ(DebugOutputWith(nullptr, backend), "");
    EXPECT_EQ(DebugOutputWith("", backend), "");
    EXPECT_EQ(DebugOutputWith("0", backend), "");
    EXPECT_EQ(DebugOutputWith("1", backend), "first\nsecond\n\n+steps");
    EXPECT_EQ(DebugOutputWith("yes", backend), "first\nsecond\n\n+steps");
}

// One case: what arrives (a key, or the close box when key is 0), whether the update button has
// focus first, and the clicks and closing expected.
struct CKeyCase {
    const char* name;
    int key;  // 0: the close box
    bool buttonFocused;
    int expectedClicks;
    bool expectClosed;
};

TEST_F(CStartedWindowTest, KeysAndTheCloseBoxEndTheWindowOrPressTheButton) {
    const CKeyCase cases[] = {
        {"Escape", Qt::Key_Escape, false, 0, true},
        {"Return away from the button", Qt::Key_Return, false, 0, true},
        {"Enter away from the button", Qt::Key_Enter, false, 0, true},
        {"Return on the button", Qt::Key_Return, true, 1, false},
        {"Enter on the button", Qt::Key_Enter, true, 1, false},
        {"Escape on the button", Qt::Key_Escape, true, 0, true},
        {"close box", 0, false, 0, true},
    };
    for (const CKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window for each case, since most cases close the one before.
        StartWindow();
        CUpdateWindow& window = *m_window;
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        if (c.buttonFocused) {
            // The idle button is disabled, so it is enabled before it can take focus.
            window.EnableUpdateButton(true);
            window.UpdateButton()->setFocus();
            ASSERT_TRUE(window.UpdateButton()->hasFocus());
        }
        int clicks = 0;
        QObject::connect(window.UpdateButton(), &QPushButton::clicked, [&clicks] { ++clicks; });

        if (c.key == 0) {
            window.close();
        } else {
            QWidget* focused = QApplication::focusWidget();
            // Sent to the focused widget, as a real keystroke would be, or to the window when
            // nothing has focus.
            QTest::keyClick(focused != nullptr ? focused : &window, Qt::Key(c.key));
        }
        EXPECT_EQ(clicks, c.expectedClicks);
        // Return or Enter on the button clicks it and keeps the window; every other case closes
        // it, Escape even with the button focused.
        EXPECT_EQ(!window.isVisible(), c.expectClosed);
    }
}

TEST_F(CStartedWindowTest, ViewOperationsFromAnotherThreadRunOnTheWindowThreadAndWait) {
    CUpdateWindow& window = *m_window;
    QThread* const windowThread = QThread::currentThread();
    std::vector<QThread*> ranOn;  // touched on the window thread only
    // The first part answers message boxes; returning Cancel shows that the worker gets the answer
    // given on the window thread.
    window.SetDialogAnswerer({[&](const std::string&, const std::string&, EMessageBoxButtons) {
                                  ranOn.push_back(QThread::currentThread());
                                  return EMessageBoxAnswer::Cancel;
                              },
                              {}});

    struct {
        int progress = -1;
        bool enabled = false;
        EMessageBoxAnswer answer = EMessageBoxAnswer::Ok;
        bool taskRan = false;
    } seen;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        window.SetProgress(57, 0, 0);
        // Read right after the call returns, so 57 here shows that SetProgress waited until the
        // window thread applied it.
        seen.progress = window.ProgressBar()->value();
        window.EnableUpdateButton(true);
        seen.enabled = window.UpdateButton()->isEnabled();
        seen.answer = window.MessageBox("text", "caption", EMessageBoxButtons::OkCancel);
        bool ran = false;
        // The task sets the worker's local ran, so seen.taskRan is true only if RunOnWindowThread
        // returned after the task ran.
        window.RunOnWindowThread([&] {
            ranOn.push_back(QThread::currentThread());
            ran = true;
        });
        seen.taskRan = ran;
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, kGenerousWaitMs));
    worker.join();

    EXPECT_EQ(seen.progress, 57);
    EXPECT_TRUE(seen.enabled);
    EXPECT_EQ(seen.answer, EMessageBoxAnswer::Cancel);
    EXPECT_TRUE(seen.taskRan);
    // Two entries, one from the box answerer and one from the task, both recorded on the window
    // thread.
    EXPECT_EQ(ranOn, (std::vector<QThread*>{windowThread, windowThread}));
}

TEST_F(CStartedWindowTest, ViewOperationsOnTheWindowThreadRunAtOnce) {
    CUpdateWindow& window = *m_window;
    window.SetProgress(33, 0, 0);
    EXPECT_EQ(window.ProgressBar()->value(), 33);

    bool ran = false;
    // On the window thread even nested calls run inline instead of being queued, so ran is already
    // true when the outer call returns.
    window.RunOnWindowThread([&] {
        window.RunOnWindowThread([&] {
            window.ShowSuccessLabel(true);
            ran = true;
        });
    });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(window.SuccessLabel()->isHidden());
}

TEST_F(CStartedWindowTest, CloseWindowClosesLaterNotInTheCall) {
    CUpdateWindow& window = *m_window;
    // CloseWindow only queues the close, so the window is still visible right after; the event
    // loop inside qWaitFor carries it out.
    window.CloseWindow();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, kGenerousWaitMs));
}

TEST(CUpdateWindowDeviceEvents, EachEventReachesTheDialogUntilForgotten) {
    CEmptyCountingBackend backend;
    CUpdateWindow window(backend);
    // OnInitDialog obtains the monitor from the backend, which is what sets backend.monitor.
    window.Dialog().OnInitDialog();
    ASSERT_NE(backend.monitor, nullptr);
    CPipeHotplugMonitor& monitor = *backend.monitor;
    // Searches made during start-up are taken out, so only the searches the events cause are
    // compared.
    const int atStart = backend.enumerations;

    // Each arrival or removal makes the dialog search again.
    monitor.Post(EHotplugEvent::Arrival);
    monitor.Post(EHotplugEvent::Removal);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return backend.enumerations == atStart + 2; }, kGenerousWaitMs));
    // NextEvent returning false means the pipe is empty, so the window read both bytes.
    EHotplugEvent left{};
    EXPECT_FALSE(monitor.NextEvent(left)) << "events were left waiting";

    // From here on the window stops reading this monitor: the arrival stays in the pipe, no search
    // follows, and NextEvent can still read it.
    window.ForgetDeviceEvents(monitor);
    monitor.Post(EHotplugEvent::Arrival);
    QTest::qWait(200);
    EXPECT_EQ(backend.enumerations, atStart + 2);
    EXPECT_TRUE(monitor.NextEvent(left)) << "a forgotten monitor was still drained";
}
}  // namespace
