#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <thread>
#include <vector>

#include "TestBackends.h"
#include "device/virtualbus/VirtualBusBackend.h"
#include "emulator/GamepadEmulator.h"
#include "package/PackageWriter.h"
#include "ui/qt/UpdateWindow.h"
#include "update/TextTable.h"

namespace {
constexpr int kGenerousWaitMs = 30000;

QString Text(int index) {
    return QString::fromStdString(CUpdateDlg::LoadText(index));
}

// The events that reach assistive technology while an instance lives, in place of the
// platform's bridge.
class CAccessibilityEventLog {
public:
    struct CEvent {
        QPointer<QObject> object;
        QAccessible::Event type;
        QVariant value;  // of a value change
    };

    CAccessibilityEventLog() {
        s_events.clear();
        m_previous = QAccessible::installUpdateHandler(&Record);
    }
    ~CAccessibilityEventLog() { QAccessible::installUpdateHandler(m_previous); }
    CAccessibilityEventLog(const CAccessibilityEventLog&) = delete;
    CAccessibilityEventLog& operator=(const CAccessibilityEventLog&) = delete;

    int Count(const QObject* object, QAccessible::Event type) const {
        int count = 0;
        for (const CEvent& event : s_events) {
            count += event.object == object && event.type == type ? 1 : 0;
        }
        return count;
    }
    std::vector<QVariant> ValuesOf(const QObject* object) const {
        std::vector<QVariant> values;
        for (const CEvent& event : s_events) {
            if (event.object == object && event.type == QAccessible::ValueChanged) {
                values.push_back(event.value);
            }
        }
        return values;
    }
    void Clear() { s_events.clear(); }

private:
    static void Record(QAccessibleEvent* event) {
        QVariant value;
        if (event->type() == QAccessible::ValueChanged) {
            value = static_cast<QAccessibleValueChangeEvent*>(event)->value();
        }
        s_events.push_back({event->object(), event->type(), value});
    }

    static inline std::vector<CEvent> s_events;
    QAccessible::UpdateHandler m_previous = nullptr;
};

// Qt sends accessibility events only while its platform's bridge is active: on X with an
// accessibility bus (scripts/with-accessibility-bus.sh), not on the offscreen platform. Where
// KESTRIX_REQUIRE_ACCESSIBILITY is set, a bridge that stays inactive is a failure.
bool AccessibilityBridgeActive() {
    if (qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")) {
        return QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000);
    }
    return QAccessible::isActive();
}

#define REQUIRE_ACCESSIBILITY_BRIDGE()                                                          \
    do {                                                                                        \
        if (!AccessibilityBridgeActive()) {                                                     \
            if (qEnvironmentVariableIsSet("KESTRIX_REQUIRE_ACCESSIBILITY")) {                   \
                FAIL() << "the accessibility bridge did not become active";                     \
            }                                                                                   \
            GTEST_SKIP() << "no accessibility bridge on this platform: the events are checked " \
                            "on X with an accessibility bus (QtAccessibilityOnAtSpi)";          \
        }                                                                                       \
    } while (false)

class CAccessibleWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_window.Dialog().OnInitDialog();
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    static QAccessibleInterface* Accessible(QObject* object) {
        return QAccessible::queryAccessibleInterface(object);
    }

    CEmptyCountingBackend m_backend;
    CUpdateWindow m_window{m_backend};
};

struct CControlCase {
    const char* name;
    QWidget* (*control)(const CUpdateWindow&);
    QAccessible::Role role;
    QString accessibleName;
    QString description;  // empty: any or none
};

// What a screen reader says of each control: its role and name, and where the text alone does
// not say it, a description. The notice and the success label are alerts.
TEST_F(CAccessibleWindowTest, EveryControlHasARoleAndAName) {
    m_window.ShowNotice(CUpdateDlg::LoadText(kTextSeveralGamepads));
    m_window.ShowSuccessLabel(true);
    const CControlCase cases[] = {
        {"progress bar", [](const CUpdateWindow& w) -> QWidget* { return w.ProgressBar(); },
         QAccessible::ProgressBar, Text(kTextProgressName), Text(kTextProgressDescription)},
        {"update button", [](const CUpdateWindow& w) -> QWidget* { return w.UpdateButton(); },
         QAccessible::Button, "USB Update", Text(kTextUpdateButtonDescription)},
        {"instructions",
         [](const CUpdateWindow& w) -> QWidget* { return w.InstructionLabel(); },
         QAccessible::StaticText,
         m_window.InstructionLabel()->text(),
         {}},
        {"notice",
         [](const CUpdateWindow& w) -> QWidget* { return w.NoticeLabel(); },
         QAccessible::AlertMessage,
         Text(kTextSeveralGamepads),
         {}},
        {"success label",
         [](const CUpdateWindow& w) -> QWidget* { return w.SuccessLabel(); },
         QAccessible::AlertMessage,
         "Firmware upgraded!",
         {}},
    };
    for (const CControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface* accessible = Accessible(c.control(m_window));
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), c.role);
        EXPECT_EQ(accessible->text(QAccessible::Name), c.accessibleName);
        EXPECT_FALSE(c.accessibleName.isEmpty());
        if (!c.description.isEmpty()) {
            EXPECT_EQ(accessible->text(QAccessible::Description), c.description);
        }
    }

    // No control of the window is nameless, also one added later.
    QAccessibleInterface* window = Accessible(&m_window);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->text(QAccessible::Name), "Kestrix Update v2.10");
    ASSERT_GE(window->childCount(), 5);
    for (int i = 0; i < window->childCount(); ++i) {
        EXPECT_FALSE(window->child(i)->text(QAccessible::Name).isEmpty())
            << "child " << i << ": " << window->child(i)->object()->metaObject()->className();
    }
}

TEST_F(CAccessibleWindowTest, ButtonStateReachesAssistiveTechnology) {
    QAccessibleInterface* button = Accessible(m_window.UpdateButton());
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->state().disabled);
    m_window.EnableUpdateButton(true);
    EXPECT_FALSE(button->state().disabled);
    EXPECT_TRUE(button->state().focusable);
    EXPECT_TRUE(button->actionInterface() != nullptr &&
                button->actionInterface()->actionNames().contains(
                    QAccessibleActionInterface::pressAction()));
}

// The bar shows no number: its value, as a screen reader reads it, is the position.
TEST_F(CAccessibleWindowTest, ProgressBarReportsItsValue) {
    QAccessibleInterface* bar = Accessible(m_window.ProgressBar());
    ASSERT_NE(bar, nullptr);
    QAccessibleValueInterface* value = bar->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 100);
    EXPECT_EQ(value->currentValue().toInt(), 0);
    for (const int position : {1, 37, 100, 0}) {
        SCOPED_TRACE(position);
        m_window.SetProgress(position, 0, 0);
        EXPECT_EQ(value->currentValue().toInt(), position);
    }
}

// Each change of the bar is sent as it happens, also when the worker sets it.
TEST_F(CAccessibleWindowTest, ProgressBarSendsEachChange) {
    REQUIRE_ACCESSIBILITY_BRIDGE();
    CAccessibilityEventLog events;
    m_window.SetProgress(1, 0, 0);
    std::thread worker([this] { m_window.SetProgress(37, 0, 0); });
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return m_window.ProgressBar()->value() == 37; }, kGenerousWaitMs));
    worker.join();
    m_window.SetProgress(100, 0, 0);
    m_window.SetProgress(0, 0, 0);
    const std::vector<QVariant> sent = events.ValuesOf(m_window.ProgressBar());
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].toInt(), 1);
    EXPECT_EQ(sent[1].toInt(), 37);
    EXPECT_EQ(sent[2].toInt(), 100);
    EXPECT_EQ(sent[3].toInt(), 0);
}

struct CAnnouncementStep {
    const char* name;
    const char* notice;  // nullptr: leave the notice; "": take it away
    int successLabel;    // 1 show, 0 hide, -1 leave
    int noticeAlerts;    // alerts expected for the notice at this step
    int successAlerts;
};

// A notice and the success label are announced when they appear, and a notice again when its
// text changes; what stays as it was is not announced twice.
TEST_F(CAccessibleWindowTest, NoticeAndSuccessLabelAreAnnouncedWhenTheyAppear) {
    REQUIRE_ACCESSIBILITY_BRIDGE();
    const std::string several = CUpdateDlg::LoadText(kTextSeveralGamepads);
    const std::string denied = CUpdateDlg::LoadText(kTextAccessDeniedHint);
    const CAnnouncementStep steps[] = {
        {"a notice appears", several.c_str(), -1, 1, 0},
        {"the same notice again", several.c_str(), -1, 0, 0},
        {"another notice", denied.c_str(), -1, 1, 0},
        {"the notice goes", "", -1, 0, 0},
        {"the success label appears", nullptr, 1, 0, 1},
        {"shown again while shown", nullptr, 1, 0, 0},
        {"hidden", nullptr, 0, 0, 0},
        {"shown after hiding", nullptr, 1, 0, 1},
        {"the same notice after it went", several.c_str(), -1, 1, 0},
    };
    CAccessibilityEventLog events;
    for (const CAnnouncementStep& step : steps) {
        SCOPED_TRACE(step.name);
        events.Clear();
        if (step.notice != nullptr) {
            m_window.ShowNotice(step.notice);
        }
        if (step.successLabel >= 0) {
            m_window.ShowSuccessLabel(step.successLabel == 1);
        }
        EXPECT_EQ(events.Count(m_window.NoticeLabel(), QAccessible::Alert), step.noticeAlerts);
        EXPECT_EQ(events.Count(m_window.SuccessLabel(), QAccessible::Alert), step.successAlerts);
        if (step.noticeAlerts > 0) {
            EXPECT_GE(events.Count(m_window.NoticeLabel(), QAccessible::ObjectShow) +
                          events.Count(m_window.NoticeLabel(), QAccessible::NameChanged),
                      1);
        }
    }
}

// The whole update with the keyboard alone on the emulated gamepad: Tab to the button, Space or
// Enter on it, the file name typed into the chooser, Enter on the confirmation and the success
// box; the focus is back on the button afterwards, and Escape closes the window.
class CKeyboardOnlyUpdateTest : public ::testing::TestWithParam<Qt::Key> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_busDirectory.isValid());
        CEmulatorOptions options;
        options.busDirectory = m_busDirectory.path().toStdString();
        options.version = 123;
        options.restartInto = ERestartInto::UpdateMode;
        m_gamepad = std::make_unique<CGamepadEmulator>(options);
        std::string error;
        ASSERT_TRUE(m_gamepad->Start(&error)) << error;
        m_packagePath = m_busDirectory.filePath("firmware.dat");
        CPackageWriter package;
        package.Add(0x1A5C, 4600);
        ASSERT_TRUE(package.Write(m_packagePath.toStdString()));
        m_backend = std::make_unique<CVirtualBusBackend>(options.busDirectory);
        m_window = std::make_unique<CUpdateWindow>(*m_backend);
    }

    void TearDown() override {
        m_window.reset();
        m_gamepad->Stop();
    }

    // A person at the keyboard: answers whatever modal window is up, by keys to the focus.
    void AnswerWithKeys() {
        QObject::connect(&m_user, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            QWidget* focused = QApplication::focusWidget();
            if (modal == nullptr || modal->property("answered").toBool() || focused == nullptr ||
                focused->window() != modal) {
                return;
            }
            modal->setProperty("answered", true);
            if (qobject_cast<QFileDialog*>(modal) != nullptr) {
                ++m_choosers;
                QTest::keyClicks(focused, m_packagePath);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                m_boxTexts.push_back(box->text());
                QTest::keyClick(focused, Qt::Key_Return);
                // The window gets back its activation as the box goes, before the run ends,
                // where a window manager runs; Qt's offscreen platform has none.
                m_window->activateWindow();
            }
        });
        m_user.start(20);
    }

    QTemporaryDir m_busDirectory;
    std::unique_ptr<CGamepadEmulator> m_gamepad;
    QString m_packagePath;
    std::unique_ptr<CVirtualBusBackend> m_backend;
    std::unique_ptr<CUpdateWindow> m_window;
    QTimer m_user;
    int m_choosers = 0;
    QStringList m_boxTexts;
};

TEST_P(CKeyboardOnlyUpdateTest, UpdatesWithTheKeyboardAlone) {
    CUpdateWindow& window = *m_window;
    window.Dialog().OnInitDialog();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Dialog().IsIdentified(); }, kGenerousWaitMs));
    ASSERT_TRUE(window.UpdateButton()->isEnabled());

    window.UpdateButton()->clearFocus();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_TRUE(window.UpdateButton()->hasFocus());
    AnswerWithKeys();
    QTest::keyClick(window.UpdateButton(), GetParam());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !window.Dialog().IsRunActive() &&
                   window.Dialog().LastRunOutcome() != ERunOutcome::None;
        },
        kGenerousWaitMs));
    m_user.stop();

    EXPECT_EQ(window.Dialog().LastRunOutcome(), ERunOutcome::Succeeded);
    EXPECT_EQ(m_choosers, 1);
    ASSERT_EQ(m_boxTexts.size(), 2);  // the confirmation, the success box
    EXPECT_TRUE(m_boxTexts[1].contains("Firmware upgraded!"));
    EXPECT_EQ(m_gamepad->Snapshot().stats.blocksWritten, uint64_t{100});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window.UpdateButton()->isEnabled(); }, kGenerousWaitMs));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(window.UpdateButton()->hasFocus());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

INSTANTIATE_TEST_SUITE_P(StartKeys, CKeyboardOnlyUpdateTest,
                         ::testing::Values(Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter),
                         [](const ::testing::TestParamInfo<Qt::Key>& info) {
                             return std::string(info.param == Qt::Key_Space    ? "Space"
                                                : info.param == Qt::Key_Return ? "Return"
                                                                               : "Enter");
                         });
}  // namespace
