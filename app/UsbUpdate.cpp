#include "app/UpdateDlg.h"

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
    if (m_hid.OpenDevice() == 0) {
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
    m_bRunActive = true;
    m_run.ClearStopRequest();
    m_hUpdateThread = std::thread(UpdateThreadProc);
}

void CUpdateDlg::RunUpdate() {
    // A gamepad that never answered has no version to confirm and no model to look up: ask it
    // again here, on the worker, which owns the device link while the run is under way.
    m_runOutcome = m_run.Run([this] { return m_bIdentified || IdentifyDevice() == 1; });
}

void CUpdateDlg::OnTransferEnded() {
    // The question asked whether to stop the transfer: it goes before the run's last box.
    if (m_bStopQuestionOpen) {
        m_bStopQuestionOutlived = true;
        m_view.DismissMessageBox();
    }
}

void CUpdateDlg::OnRunEnded() {
    m_bRunActive = false;
    if (m_bStopQuestionOpen) {
        m_view.DismissMessageBox();  // the question has no object any more
    }
    m_run.ClearStopRequest();
    ShowSearchNotice();  // the run's last search
    ReplayDeferredDeviceEvents();
    if (m_bCloseWhenRunEnds) {
        m_view.CloseWindow();
    }
}
