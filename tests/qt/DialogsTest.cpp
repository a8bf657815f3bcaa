#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "TestBackends.h"
#include "ui/qt/FileFilter.h"
#include "ui/qt/UpdateWindow.h"

namespace {
// Acts on the next modal dialog of type `Dialog` once it is shown, from within its own loop.
template <typename Dialog>
void WhenShown(std::function<void(Dialog&)> act) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(*dialog);
        }
    });
    poll->start();
}

enum class EUserAction { ClickOk, ClickCancel, PressEscape, CloseBox };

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
    };
    CEmptyCountingBackend backend;
    CUpdateWindow window(backend);
    for (const CMessageBoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QMessageBox::StandardButtons expectedButtons =
            c.buttons == EMessageBoxButtons::Ok ? QMessageBox::Ok
                                                : QMessageBox::Ok | QMessageBox::Cancel;
        WhenShown<QMessageBox>([&](QMessageBox& box) {
            EXPECT_EQ(box.parentWidget(), &window);
            EXPECT_EQ(box.windowTitle(), "Caption");
            EXPECT_EQ(box.text(), "First line\nsecond line");
            EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
            EXPECT_EQ(box.standardButtons(), expectedButtons);
            switch (c.action) {
                case EUserAction::ClickOk:
                    box.button(QMessageBox::Ok)->click();
                    break;
                case EUserAction::ClickCancel:
                    box.button(QMessageBox::Cancel)->click();
                    break;
                case EUserAction::PressEscape:
                    QTest::keyClick(&box, Qt::Key_Escape);
                    break;
                case EUserAction::CloseBox:
                    box.close();
                    break;
            }
        });
        EXPECT_EQ(window.MessageBox("First line\nsecond line", "Caption", c.buttons), c.expected);
    }
}

TEST(CUpdateWindowDialogs, FileChooserOffersOneFilterAndAnswersTheFullPath) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString firmware = folder.filePath("firmware.dat");
    QFile file(firmware);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    CEmptyCountingBackend backend;
    CUpdateWindow window(backend);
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
            EXPECT_EQ(QString::fromStdString(*chosen), QFileInfo(firmware).absoluteFilePath());
        } else {
            EXPECT_FALSE(chosen.has_value());
        }
    }
}

TEST(CUpdateWindowDialogs, AnswererReplacesTheRealDialogs) {
    CEmptyCountingBackend backend;
    CUpdateWindow window(backend);
    std::string askedFolder, askedFilter, askedPattern, askedText;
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
