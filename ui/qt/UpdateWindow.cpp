#include "ui/qt/UpdateWindow.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTranslator>
#include <algorithm>

#include "res/DialogLayout.h"
#include "ui/qt/Announce.h"
#include "ui/qt/AppIcon.h"
#include "ui/qt/DialogUnits.h"
#include "update/TextCatalogue.h"
#include "update/TextTable.h"

namespace {
QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// The texts break lines with "\r\n"; a label breaks them at "\n" alone.
QString WithPlainLineBreaks(const std::string& text) {
    QString converted = FromUtf8(text);
    converted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return converted;
}

QFont DialogFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(DialogLayout::kFontPointSize);
    return font;
}

// Qt's own words (the buttons of message boxes, the file chooser) in the language of ours,
// from the translations Qt ships, when they are installed.
void InstallQtTranslations() {
    static bool installed = false;
    const std::string language = TextLanguage();
    if (installed || language.empty() || QCoreApplication::instance() == nullptr) {
        return;
    }
    installed = true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(QString::fromStdString(language)), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

bool DebugOutputWanted() {
    const QByteArray value = qgetenv("KESTRIX_DEBUG");
    return !value.isEmpty() && value != "0";
}
}  // namespace

// A fixed-size dialog with a title and a close box: no minimise or maximise button, and the
// window manager is told that its size cannot change (its smallest and largest are the same).
CUpdateWindow::CUpdateWindow(CHidBackend& backend, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_bDebugOutput(DebugOutputWanted()) {
    InstallQtTranslations();
    setFont(DialogFont());
    setWindowIcon(BuildAppIcon());
    CreateControls();
    m_dlg = std::make_unique<CUpdateDlg>(*this, backend);
}

CUpdateWindow::~CUpdateWindow() {
    // A worker still running may be waiting for this thread to carry out a view operation:
    // serve it until its run has ended, so that joining it cannot deadlock.
    if (m_dlg->IsRunActive()) {
        m_dlg->RequestStop();
        while (m_dlg->IsRunActive()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    m_dlg.reset();
}

void CUpdateWindow::CreateControls() {
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    // Styles fill the bar's trough with the colour of text fields: empty, it would look like
    // one. Its trough takes the colour of a sunken control instead.
    QPalette trough = m_progress->palette();
    trough.setColor(QPalette::Base, trough.color(QPalette::Window).darker(112));
    m_progress->setPalette(trough);
    m_progress->setFocusPolicy(Qt::NoFocus);
    // The bar shows no text: screen readers need a name to say what its value measures.
    m_progress->setAccessibleName(FromUtf8(CUpdateDlg::LoadText(kTextProgressName)));
    m_progress->setAccessibleDescription(FromUtf8(CUpdateDlg::LoadText(kTextProgressDescription)));

    m_instructions = new QLabel(WithPlainLineBreaks(CUpdateDlg::LoadText(kTextInstructions)), this);
    m_instructions->setTextFormat(Qt::PlainText);
    m_instructions->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_instructions->setWordWrap(true);

    // Marked before its text is set: setting it makes the label's accessible interface.
    m_successLabel = new QLabel(this);
    MarkAsAnnounced(*m_successLabel);
    m_successLabel->setText(FromUtf8(CUpdateDlg::LoadText(kTextFirmwareUpgraded)));
    m_successLabel->setTextFormat(Qt::PlainText);
    m_successLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_successLabel->hide();

    m_notice = new QLabel(this);
    MarkAsAnnounced(*m_notice);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_notice->setWordWrap(true);
    m_notice->hide();

    m_updateButton = new QPushButton(FromUtf8(CUpdateDlg::LoadText(kTextUsbUpdate)), this);
    m_updateButton->setAutoDefault(false);
    m_updateButton->setFocusPolicy(Qt::StrongFocus);
    // Its name is its text; the description says what it does and why it may be unavailable.
    m_updateButton->setAccessibleDescription(
        FromUtf8(CUpdateDlg::LoadText(kTextUpdateButtonDescription)));
    connect(m_updateButton, &QPushButton::clicked, this, [this] { m_dlg->OnUsbUpdate(); });

    LayOutControls();
}

void CUpdateWindow::LayOutControls() {
    const CDialogUnits units(font());
    QRect instructions = units.ToPixels(DialogLayout::kInstructions);
    QRect success = units.ToPixels(DialogLayout::kSuccessLabel);
    QRect button = units.ToPixels(DialogLayout::kUpdateButton);
    QSize client = units.ToPixels(DialogLayout::kClientWidth, DialogLayout::kClientHeight);
    FitTexts(instructions, success, button, client);
    if (!m_notice->isHidden()) {
        // The instructions keep only the height of their text, and the notice follows them
        // after a blank line, as one more paragraph, as high as its text needs.
        const QRect noticeTemplate = units.ToPixels(DialogLayout::kNotice);
        instructions.setHeight(
            std::min(instructions.height(), m_instructions->heightForWidth(instructions.width())));
        QRect notice(noticeTemplate.left(), instructions.bottom() + 1 + units.ToPixelsY(8),
                     noticeTemplate.width(), m_notice->heightForWidth(noticeTemplate.width()));
        m_notice->setGeometry(notice);
        // What lies under the notice moves down as far as it needs, the window with it.
        const int below = notice.bottom() + 1 + units.ToPixelsY(6) - success.top();
        if (below > 0) {
            success.translate(0, below);
            button.translate(0, below);
            client.rheight() += below;
        }
    }
    m_progress->setGeometry(units.ToPixels(DialogLayout::kProgressBar));
    m_instructions->setGeometry(instructions);
    m_successLabel->setGeometry(success);
    m_updateButton->setGeometry(button);
    setFixedSize(client);
}

// Longer texts (German, Russian) and taller glyphs (Chinese, Japanese, Korean) are never cut:
// the instructions take the height their text needs and push what lies below down, the window
// with it; the success label spans the width when its text needs it; the button is as tall as
// its text.
void CUpdateWindow::FitTexts(QRect& instructions, QRect& success, QRect& button,
                             QSize& client) const {
    const int below = m_instructions->heightForWidth(instructions.width()) - instructions.height();
    if (below > 0) {
        instructions.setHeight(instructions.height() + below);
        success.translate(0, below);
        button.translate(0, below);
        client.rheight() += below;
    }
    const QSize label = m_successLabel->sizeHint();
    if (label.width() > success.width()) {
        success.setLeft(instructions.left());
        success.setWidth(instructions.width());
    }
    success.setHeight(std::max(success.height(), label.height()));
    const int taller = m_updateButton->sizeHint().height() - button.height();
    if (taller > 0) {
        button.setHeight(button.height() + taller);
        client.rheight() += taller;
    }
}

void CUpdateWindow::SetDialogAnswerer(CDialogAnswerer answerer) {
    m_answerer = std::move(answerer);
}

void CUpdateWindow::reject() {
    if (m_dlg->OnCloseRequest()) {
        QDialog::reject();
    }
}

void CUpdateWindow::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QDialog::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_updateButton->hasFocus() && m_updateButton->isEnabled()) {
                m_updateButton->click();
            } else {
                reject();
            }
            break;
        case Qt::Key_Escape:
            reject();
            break;
        default:
            QDialog::keyPressEvent(event);
            break;
    }
}

void CUpdateWindow::showEvent(QShowEvent* event) {
    if (!m_bShownBefore) {
        m_bShownBefore = true;
        if (const QScreen* screen = this->screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::showEvent(event);
}

void CUpdateWindow::WatchDeviceEvents(CHotplugMonitor& monitor) {
    OnWindowThread([this, &monitor] {
        auto* notifier = new QSocketNotifier(static_cast<qintptr>(monitor.Waitable().native),
                                             QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this,
                [this, &monitor] { DrainDeviceEvents(monitor); });
        delete std::exchange(m_deviceNotifiers[&monitor], notifier);
    });
}

void CUpdateWindow::ForgetDeviceEvents(CHotplugMonitor& monitor) {
    OnWindowThread([this, &monitor] {
        const auto found = m_deviceNotifiers.find(&monitor);
        if (found != m_deviceNotifiers.end()) {
            delete found->second;
            m_deviceNotifiers.erase(found);
        }
    });
}

void CUpdateWindow::DrainDeviceEvents(CHotplugMonitor& monitor) {
    EHotplugEvent event{};
    while (monitor.NextEvent(event)) {
        m_dlg->OnHotplugEvent(event);
    }
}
