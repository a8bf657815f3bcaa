#include "app/UpdateDlg.h"

#include "app/TextTable.h"

CUpdateDlg* g_pUpdateDlg = nullptr;

CUpdateDlg::CUpdateDlg(CUpdateView& view, CHidBackend& backend) : m_hid(backend), m_view(view) {
    g_pUpdateDlg = this;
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
    return FindText(BuiltInTextTable(), index + kTextResourceBase);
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
    return true;
}

void CUpdateDlg::ShowPlainTitle() {
    // On Linux a gamepad that is present but may not be opened looks absent; say why instead.
    m_view.SetTitle(LoadText(m_hid.DeniedAtLastSearch() ? kTextAccessDenied : kTextCaption));
}

bool CUpdateDlg::OnCloseRequest() {
    if (!m_bRunActive) {
        return true;
    }
    // Before the transfer nothing has been sent that needs finishing: stop without asking.
    if (m_phase == EPhase::Transferring &&
        m_view.MessageBox(LoadText(kTextStopUpdateQuestion), LoadText(kTextCaption),
                          EMessageBoxButtons::OkCancel) != EMessageBoxAnswer::Ok) {
        return false;
    }
    if (!m_bRunActive) {  // the run ended while the question was shown
        return true;
    }
    RequestStop();
    m_bCloseWhenRunEnds = true;
    return false;
}
