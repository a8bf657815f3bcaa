#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "ScriptedBackend.h"
#include "ui/qt/UpdateWindow.h"

namespace {
constexpr int kGenerousWaitMs = 30000;

// A window that found the gamepad in update mode, with a run started by its button.
class CRunningWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_backend.ReplyAfterWrite(1, MakeInfoReply(123, 0x1A5C, 5));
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
