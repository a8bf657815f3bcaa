#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "ScriptedBackend.h"
#include "device/virtualbus/VirtualBusBackend.h"
#include "emulator/GamepadEmulator.h"
#include "package/PackageWriter.h"
#include "ui/qt/UpdateWindow.h"
#include "update/TextTable.h"

namespace {
constexpr int kGenerousWaitMs = 30000;

// A window that found the gamepad in update mode, with a run started by its button.
class CRunningWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_backend.ReplyAfterWrite(1, MakeInfoReply(123, 0x1A5C, 5));
        m_backend.ReplyAfterWrite(2, MakeInfoReply(123, 0x1A5C, 5));  // the run asks again
        m_window.Dialog().OnInitDialog();
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        ASSERT_TRUE(m_window.UpdateButton()->isEnabled());
    }

    CScriptedBackend m_backend;
    CUpdateWindow m_window{m_backend};
};

TEST_F(CRunningWindowTest, ClosingDuringARunWaitsForItsEnd) {
    int choosers = 0;
    bool visibleAfterCloseRequest = false;
    m_window.SetDialogAnswerer(
        {{}, [&](const std::string&, const std::string&, const std::string&) {
             ++choosers;
             m_window.close();
             visibleAfterCloseRequest = m_window.isVisible();
             return std::optional<std::string>();
         }});
    QTest::mouseClick(m_window.UpdateButton(), Qt::LeftButton);

    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_window.isVisible(); }, kGenerousWaitMs));
    EXPECT_EQ(choosers, 1);
    EXPECT_TRUE(visibleAfterCloseRequest);
    EXPECT_EQ(m_window.Dialog().LastRunOutcome(), ERunOutcome::ChooserCancelled);
}

// The worker may be waiting for the window thread when the window goes: ending must not hang.
TEST(CRunningWindow, DestroyedDuringARunEndsTheRunFirst) {
    CScriptedBackend backend;
    backend.ReplyAfterWrite(1, MakeInfoReply(123, 0x1A5C, 5));
    backend.ReplyAfterWrite(2, MakeInfoReply(123, 0x1A5C, 5));  // the run asks again
    auto window = std::make_unique<CUpdateWindow>(backend);
    int choosers = 0;
    window->SetDialogAnswerer({{}, [&](const std::string&, const std::string&, const std::string&) {
                                   ++choosers;
                                   return std::optional<std::string>();
                               }});
    window->Dialog().OnInitDialog();
    window->Dialog().OnUsbUpdate();
    ASSERT_TRUE(window->Dialog().IsRunActive());
    window.reset();
    EXPECT_EQ(choosers, 1);
}
}  // namespace

namespace {
// A window over a virtual bus with an emulated gamepad that answers slowly enough for the user
// to close the window during the transfer. The boxes are the real ones; a "user" polls for
// them from whatever loop runs: OK to the confirmation and the success box, and to the stop
// question what the test says.
class CRunningWindowStopQuestionTest : public ::testing::Test {
protected:
    enum class EQuestionAnswer { PressEnter, None };

    void SetUp() override {
        ASSERT_TRUE(m_busDirectory.isValid());
        CEmulatorOptions options;
        options.busDirectory = m_busDirectory.path().toStdString();
        options.version = 123;
        options.latencyMs = 2;
        options.restartInto = ERestartInto::UpdateMode;
        m_gamepad = std::make_unique<CGamepadEmulator>(options);
        std::string error;
        ASSERT_TRUE(m_gamepad->Start(&error)) << error;
        m_packagePath = m_busDirectory.filePath("firmware.dat").toStdString();
        CPackageWriter package;
        package.Add(0x1A5C, 4600);
        ASSERT_TRUE(package.Write(m_packagePath));

        m_backend = std::make_unique<CVirtualBusBackend>(options.busDirectory);
        m_window = std::make_unique<CUpdateWindow>(*m_backend);
        m_window->SetDialogAnswerer(
            {{}, [this](const std::string&, const std::string&, const std::string&) {
                 return std::optional<std::string>(m_packagePath);
             }});
        m_window->Dialog().OnInitDialog();
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return m_window->Dialog().IsIdentified(); }, kGenerousWaitMs));
    }

    void TearDown() override {
        m_window.reset();
        if (m_gamepad) {
            m_gamepad->Stop();
        }
    }

    // Starts the update, closes the window during the transfer and answers the question.
    void UpdateAndCloseDuringTheTransfer(EQuestionAnswer questionAnswer) {
        const QString question =
            QString::fromStdString(CUpdateDlg::LoadText(kTextStopUpdateQuestion));
        bool closeAsked = false;
        QTimer user;
        user.setInterval(5);
        QObject::connect(&user, &QTimer::timeout, [&, questionAnswer] {
            if (!closeAsked && m_gamepad->Snapshot().stats.blocksWritten >= 5) {
                closeAsked = true;
                // Not from within this slot: the question's loop must let the timer fire.
                QMetaObject::invokeMethod(
                    m_window.get(), [this] { m_window->close(); }, Qt::QueuedConnection);
            }
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                // Boxes live on the stack: a new one may have the address of an old one.
                if (box == nullptr || !box->isVisible() || box->property("seen").toBool()) {
                    continue;
                }
                box->setProperty("seen", true);
                ++m_boxesSeen;
                if (box->text() != question) {
                    if (box->text().contains("Firmware upgraded!")) {
                        m_questionOpenAtSuccess =
                            !m_questionShown.isNull() && m_questionShown->isVisible();
                    }
                    box->button(QMessageBox::Ok)->click();  // the confirmation, the success
                    continue;
                }
                m_questionShown = box;
                m_questionIsWarningYesNo =
                    box->icon() == QMessageBox::Warning &&
                    box->standardButtons() == (QMessageBox::Yes | QMessageBox::No) &&
                    box->defaultButton() == box->button(QMessageBox::No);
                if (questionAnswer == EQuestionAnswer::PressEnter) {
                    QWidget* focused = QApplication::focusWidget();
                    QTest::keyClick(focused != nullptr && focused->window() == box ? focused : box,
                                    Qt::Key_Return);
                }
            }
        });
        user.start();
        QTest::mouseClick(m_window->UpdateButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                return !m_window->Dialog().IsRunActive() &&
                       m_window->Dialog().LastRunOutcome() != ERunOutcome::None;
            },
            kGenerousWaitMs));
        QTest::qWait(100);  // a close the run's end asks for
        user.stop();
    }

    QTemporaryDir m_busDirectory;
    std::unique_ptr<CGamepadEmulator> m_gamepad;
    std::string m_packagePath;
    std::unique_ptr<CVirtualBusBackend> m_backend;
    std::unique_ptr<CUpdateWindow> m_window;
    int m_boxesSeen = 0;
    QPointer<QMessageBox> m_questionShown;
    bool m_questionIsWarningYesNo = false;
    bool m_questionOpenAtSuccess = false;
};

// "Stop it and close?" is a warning with Yes and No, No the default: a stray Enter keeps the
// update going.
TEST_F(CRunningWindowStopQuestionTest, EnterOnTheQuestionKeepsTheUpdateGoing) {
    UpdateAndCloseDuringTheTransfer(EQuestionAnswer::PressEnter);
    EXPECT_EQ(m_boxesSeen, 3);  // the confirmation, the question, the success
    EXPECT_TRUE(m_questionIsWarningYesNo);
    EXPECT_EQ(m_window->Dialog().LastRunOutcome(), ERunOutcome::Succeeded);
    EXPECT_TRUE(m_window->isVisible());
}

// Nobody answers the question and the transfer ends: the question goes away before the success
// box opens, and once that is answered the window closes, as the user asked.
TEST_F(CRunningWindowStopQuestionTest, TheQuestionGoesAwayWhenTheRunEnds) {
    UpdateAndCloseDuringTheTransfer(EQuestionAnswer::None);
    EXPECT_EQ(m_boxesSeen, 3);  // the confirmation, the question, the success
    EXPECT_FALSE(m_questionOpenAtSuccess);
    EXPECT_EQ(m_window->Dialog().LastRunOutcome(), ERunOutcome::Succeeded);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !m_window->isVisible(); }, kGenerousWaitMs));
    EXPECT_TRUE(m_questionShown.isNull() || !m_questionShown->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
}  // namespace
