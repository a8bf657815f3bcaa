#include "app/UpdateDlg.h"

#include <cstdio>

#include "package/FirmwarePackage.h"

#include "history/WayBack.h"
#include "update/AccessAdvice.h"
#include "update/DeviceTitle.h"
#include "update/OutcomeText.h"
#include "update/TextTable.h"

CUpdateDlg* g_pUpdateDlg = nullptr;

CUpdateDlg::CUpdateDlg(CUpdateView& view, CHidBackend& backend) : m_view(view), m_hid(backend) {
    g_pUpdateDlg = this;
    m_run.SetTransferBeginsHandler(
        [this] { m_view.RunOnWindowThread([this] { OnTransferBegins(); }); });
    m_run.SetTransferEndedHandler(
        [this] { m_view.RunOnWindowThread([this] { OnTransferEnded(); }); });
}

CUpdateDlg::~CUpdateDlg() {
    // The window closes only once a run has ended (OnCloseRequest); this is the last guard for
    // front ends that end otherwise, so that the worker never outlives what it uses.
    if (m_hUpdateThread.joinable()) {
        RequestStop();
        m_hUpdateThread.join();
    }
}

std::string CUpdateDlg::LoadText(int index) {
    return ::LoadText(index);
}

bool CUpdateDlg::OnInitDialog() {
    m_view.ShowSuccessLabel(false);
    m_view.SetProgress(0, 0, 0);
    m_context.Clear();
    m_hid.SetNotifyWindow(&m_view);
    m_view.SetTitle(LoadText(kTextCaption));
    g_dwDeviceVersion = 0x5A5A5A5A;
    if (m_hid.FindDevice()) {
        m_view.EnableUpdateButton(true);
        OpenAndIdentify();
    } else {
        m_view.EnableUpdateButton(false);
        if (m_hid.DeniedAtLastSearch()) {
            ShowPlainTitle();
        }
    }
    ShowSearchNotice();
    return true;
}

void CUpdateDlg::ShowSearchNotice() {
    int notice = 0;
    if (m_hid.DeniedAtLastSearch() && !m_hid.IsConnected()) {
        notice = AccessDeniedNotice();
    } else if (m_hid.MatchesAtLastSearch() > 1) {
        notice =
            IsUnsupportedGamepadServed() ? kTextSeveralGamepadsUnsupported : kTextSeveralGamepads;
    } else {
        notice = WayBackNotice();
    }
    // The notice names the gamepad that will be updated, so a new one may bring new words.
    // With nothing else to read, it says that the last update did not take.
    const std::string text = notice == 0 ? m_returnNotice : NoticeText(notice);
    const int before = m_noticeShown;
    if (notice != m_noticeShown || text != m_noticeText) {
        m_noticeShown = notice;
        m_noticeText = text;
        m_view.ShowNotice(text);
    }
    // The button follows what the notice says: that gamepad cannot be updated, and when that
    // no longer holds, the gamepad found now can.
    if (notice == kTextSeveralGamepadsUnsupported) {
        m_view.EnableUpdateButton(false);
    } else if (before == kTextSeveralGamepadsUnsupported && !m_bRunActive) {
        m_view.EnableUpdateButton(m_hid.MatchesAtLastSearch() > 0);
    }
}

bool CUpdateDlg::IsUnsupportedGamepadServed() const {
    return m_bIdentified && IsSameGamepad(m_hid.DeviceIdentity(), m_identified) &&
           !IsSupportedProduct(m_dwProductId);
}

void CUpdateDlg::UseHistory(CHistoryStore& store, const std::string& frontEnd) {
    m_history = &store;
    m_recorder = std::make_unique<CHistoryRecorder>(store, frontEnd);
    m_run.SetTransferObserver(m_recorder.get(), &m_lastDeviceInfo);
}

int CUpdateDlg::WayBackNotice() {
    m_wayBackPackage.clear();
    m_run.SetChooserStart({});
    // Another program's update holds the gamepad: a begin without an end is that run, under
    // way, not one cut short.
    if (m_history == nullptr || !m_hid.IsConnected() || m_bHeldByAnother) {
        return 0;
    }
    const std::vector<CHistoryRun> runs = m_history->ReadRuns(&m_historyUnreadable);
    if (!m_historyUnreadable.empty()) {
        return kTextHistoryUnreadable;  // whether the last update completed is not known
    }
    const std::optional<CIncompleteUpdate> incomplete =
        FindIncompleteUpdate(runs, m_hid.DeviceIdentity(), EPackageCheck::Stamp);
    if (!incomplete) {
        return 0;
    }
    if (incomplete->packageState != ERecordedPackage::Same) {
        return kTextLastUpdateIncomplete;
    }
    m_wayBackPackage = incomplete->package;
    m_run.SetChooserStart(incomplete->package);
    return kTextLastUpdateIncompleteAt;
}

std::string CUpdateDlg::NoticeText(int notice) const {
    if (notice == kTextHistoryUnreadable) {
        return WithPlaceholder(LoadText(notice), "reason", m_historyUnreadable);
    }
    if (notice == kTextLastUpdateIncompleteAt) {
        return WithPlaceholder(LoadText(notice), "package", m_wayBackPackage);
    }
    if (notice == kTextSeveralGamepadsUnsupported) {
        char model[16];
        std::snprintf(model, sizeof model, "0x%04X", static_cast<unsigned>(m_dwProductId));
        const std::string& location = m_hid.DeviceLocation();
        return WithPlaceholder(WithPlaceholder(LoadText(notice), "location",
                                               location.empty() ? m_hid.DevicePath() : location),
                               "model", model);
    }
    if (notice != kTextSeveralGamepads) {
        return notice == 0 ? std::string{} : LoadText(notice);
    }
    // A backend that cannot tell where the gamepad is plugged in gets the words without it.
    const std::string& location = m_hid.DeviceLocation();
    std::string text = LoadText(location.empty() ? kTextSeveralGamepads : kTextSeveralGamepadsAt);
    const std::string placeholder = "{location}";
    if (const size_t at = text.find(placeholder); at != std::string::npos) {
        text.replace(at, placeholder.size(), location);
    }
    return text;
}

void CUpdateDlg::ShowPlainTitle() {
    // On Linux a gamepad that is present but may not be opened looks absent; say why instead.
    m_view.SetTitle(LoadText(m_hid.DeniedAtLastSearch() ? kTextAccessDenied : kTextCaption));
}

int CUpdateDlg::IdentifyDevice() {
    DeviceInfo info;
    if (m_bootLoader.Identify(info) == 0) {
        return 0;
    }
    m_dwProductId = info.productId;
    m_lastDeviceInfo = info;
    m_bIdentified = true;
    m_identified = m_hid.DeviceIdentity();
    g_dwDeviceVersion = info.version;
    m_view.SetTitle(FormatDeviceTitle(LoadText(kTextCaption), info));
    CheckReturn(info);
    return 1;
}

void CUpdateDlg::OpenAndIdentify() {
    m_bTitleStale = false;
    m_bHeldByAnother = false;
    if (m_hid.OpenDevice() == 1 && g_bUpdateModeDevice == 1) {
        IdentifyDevice();
    } else if (m_hid.LastOpenError() == EHidOpenError::Busy) {
        // Another program's update holds the gamepad: ask it nothing, say why there is no
        // version.
        m_bHeldByAnother = true;
        m_view.SetTitle(LoadText(kTextGamepadBusyTitle));
    }
    // An idle window holds no claim, so that another program may update the gamepad.
    m_hid.CloseDevice();
    // What it found may be a gamepad that cannot be updated, or one held by another program.
    ShowSearchNotice();
}

bool CUpdateDlg::OnCloseRequest() {
    if (!m_bRunActive) {
        return true;
    }
    // Before the transfer nothing has been sent that needs finishing: stop without asking.
    if (m_run.IsTransferring()) {
        // No is the default: a stray Enter never stops an update.
        m_bStopQuestionOpen = true;
        m_bStopQuestionOutlived = false;
        const EMessageBoxAnswer answer =
            m_view.MessageBox(LoadText(kTextStopUpdateQuestion), LoadText(kTextCaption),
                              EMessageBoxButtons::WarningYesNo);
        m_bStopQuestionOpen = false;
        if (!m_bRunActive) {  // the run ended while the question was shown: close as asked
            return true;
        }
        if (m_bStopQuestionOutlived) {  // nothing is left to stop: close once the run has ended
            m_bCloseWhenRunEnds = true;
            return false;
        }
        if (answer != EMessageBoxAnswer::Ok) {
            return false;
        }
    }
    RequestStop();
    m_bCloseWhenRunEnds = true;
    return false;
}
