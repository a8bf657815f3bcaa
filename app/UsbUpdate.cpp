#include "app/UpdateDlg.h"
#include "update/OutcomeText.h"
#include "update/TextTable.h"

void UpdateThreadProc() {
    CUpdateDlg* dialog = g_pUpdateDlg;
    dialog->RunUpdate();
    dialog->m_view.RunOnWindowThread([dialog] { dialog->OnRunEnded(); });
}

void CUpdateDlg::OnUsbUpdate() {
    if (m_bRunActive) {
        return;
    }
    m_view.ShowSuccessLabel(false);
    // A new run: what the last one's return said no longer holds.
    m_bReturnAwaited = false;
    if (!m_returnNotice.empty()) {
        m_returnNotice.clear();
        ShowSearchNotice();
    }
    // The run holds the gamepad alone, from its first request to the restart (OnRunEnded).
    if (m_hid.OpenDevice(EHidAccess::Exclusive) == 0) {
        if (m_hid.LastOpenError() == EHidOpenError::Busy) {
            m_runOutcome = ERunOutcome::GamepadBusy;
            m_view.ErrorBox(OutcomeMessage(ERunOutcome::GamepadBusy, {}), LoadText(kTextCaption));
        }
        return;
    }
    m_view.EnableUpdateButton(false);
    m_view.SetProgress(0, 0, 0);
    if (g_bUpdateModeDevice == 0) {
        return;
    }
    if (m_hUpdateThread.joinable()) {
        m_hUpdateThread.join();  // the last run has ended; its thread is returning
    }
    // The user clicked for the gamepad that the title names: the run must find that one.
    if (m_bIdentified && !m_bTitleStale && IsSameGamepad(m_hid.DeviceIdentity(), m_identified)) {
        m_run.ExpectGamepad(m_dwProductId, g_dwDeviceVersion);
    }
    m_bRunActive = true;
    m_run.ClearStopRequest();
    m_hUpdateThread = std::thread(UpdateThreadProc);
}

void CUpdateDlg::RunUpdate() {
    // The gamepad is asked who it is at the start of every run, here on the worker, which owns
    // the device link while the run is under way: the one identified earlier may have left and
    // another taken its place. The image and the confirmation follow this answer alone.
    m_runOutcome = m_run.Run([this] {
        if (IdentifyDevice() == 1) {
            return true;
        }
        m_bIdentified = false;
        ShowPlainTitle();
        return false;
    });
}

void CUpdateDlg::OnTransferBegins() {
    // The gamepad written to; a later search may lead the link to another one.
    m_transferTo = m_hid.DeviceIdentity();
    if (m_noticeShown == kTextLastUpdateIncomplete ||
        m_noticeShown == kTextLastUpdateIncompleteAt) {
        m_noticeShown = 0;
        m_noticeText.clear();
        m_view.ShowNotice({});
    }
}

void CUpdateDlg::OnTransferEnded() {
    // The question asked whether to stop the transfer: it goes before the run's last box.
    if (m_bStopQuestionOpen) {
        m_bStopQuestionOutlived = true;
        m_view.DismissMessageBox();
    }
}

void CUpdateDlg::OnRunEnded() {
    m_hid.CloseDevice();  // lets go of the claim: another program may update the gamepad now
    m_bRunActive = false;
    if (m_bStopQuestionOpen) {
        m_view.DismissMessageBox();  // the question has no object any more
    }
    m_run.ClearStopRequest();
    if (m_runOutcome == ERunOutcome::Succeeded) {
        AwaitReturn();
    }
    ShowSearchNotice();  // the run's last search
    ReplayDeferredDeviceEvents();
    if (m_bCloseWhenRunEnds) {
        m_view.CloseWindow();
    }
}
