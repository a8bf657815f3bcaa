#include <algorithm>

#include "app/TextTable.h"
#include "app/UpdateDlg.h"
#include "package/FirmwarePackage.h"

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
    m_bStopRequested = false;
    m_phase = EPhase::Selecting;
    m_hUpdateThread = std::thread(UpdateThreadProc);
}

void CUpdateDlg::OnRunEnded() {
    m_bRunActive = false;
    m_bStopRequested = false;
    ReplayDeferredDeviceEvents();
    if (m_bCloseWhenRunEnds) {
        m_view.CloseWindow();
    }
}

void CUpdateDlg::RefreshUpdateButton() {
    m_view.EnableUpdateButton(m_hid.FindDevice() == 1);
}

void CUpdateDlg::EndRun(ERunOutcome outcome, bool refresh) {
    m_context.packageFile.Close();
    m_phase = EPhase::Idle;
    m_runOutcome = outcome;
    if (refresh) {
        RefreshUpdateButton();
    }
}

void CUpdateDlg::RunUpdate() {
    UpdateContext& ctx = m_context;
    if (!SelectFirmware()) {
        EndRun(m_selectionOutcome, true);
        return;
    }
    if (!IsSupportedProduct(m_dwProductId)) {
        m_view.EnableUpdateButton(false);
        EndRun(ERunOutcome::ProductNotSupported, false);
        return;
    }
    if (m_bStopRequested) {  // the window was closed while the user chose
        EndRun(ERunOutcome::Stopped, true);
        return;
    }
    m_phase = EPhase::Transferring;
    if (BeginUpdate(ctx.startAddress, ctx.imageSize) == 0) {
        EndRun(m_bStopRequested ? ERunOutcome::Stopped : ERunOutcome::BeginFailed, true);
        return;
    }
    const ERunOutcome transferred = TransferImage();
    ctx.packageFile.Close();
    if (transferred != ERunOutcome::Succeeded) {
        if (transferred == ERunOutcome::TransferFailed) {
            m_view.MessageBox(LoadText(kTextUpdateIncomplete), LoadText(kTextCaption),
                              EMessageBoxButtons::Ok);
        }
        EndRun(transferred, true);
        return;
    }
    if (FinishUpdate(ctx.imageSize, ctx.newVersion) == 0) {
        EndRun(ERunOutcome::FinishFailed, true);
        return;
    }
    RestartDevice();
    m_view.MessageBox("\n " + LoadText(kTextFirmwareUpgraded) + " \n", LoadText(kTextCaption),
                      EMessageBoxButtons::Ok);
    m_view.ShowSuccessLabel(true);
    m_view.SetProgress(0, 0, 0);
    EndRun(ERunOutcome::Succeeded, true);
}

bool CUpdateDlg::ReadPiece(uint32_t imageOffset, uint32_t& pieceLength) {
    // The last piece ends with the image: bytes after it belong to the next record.
    const uint32_t wanted =
        std::min<uint32_t>(UpdateContext::PIECE_SIZE, m_context.imageSize - imageOffset);
    const int64_t at = int64_t{m_context.recordOffset} + FirmwareHeader::kSize + imageOffset;
    pieceLength = wanted;
    return m_context.packageFile.ReadAt(at, m_context.piece.data(), wanted) == int64_t{wanted};
}

ERunOutcome CUpdateDlg::TransferImage() {
    UpdateContext& ctx = m_context;
    if (!ctx.packageFile.Open(ctx.packagePath)) {
        return ERunOutcome::TransferFailed;
    }
    uint32_t sent = 0;
    uint32_t pieceLength = 0;
    if (!ReadPiece(0, pieceLength)) {
        return ERunOutcome::TransferFailed;
    }
    m_view.SetProgress(0, 0, ctx.imageSize);
    int unacknowledged = 0;
    while (sent < ctx.imageSize) {
        if (m_bStopRequested) {
            return ERunOutcome::Stopped;
        }
        if (WriteData(ctx.piece.data(), ctx.startAddress + sent, pieceLength, ctx.imageSize)) {
            unacknowledged = 0;
            sent += pieceLength;
            ctx.progressCount = sent;
            if (sent < ctx.imageSize && !ReadPiece(sent, pieceLength)) {
                return ERunOutcome::TransferFailed;  // the package changed under us
            }
            m_view.SetProgress(static_cast<int>(uint64_t{ctx.progressCount} * 100 / ctx.imageSize),
                               ctx.progressCount, ctx.imageSize);
        } else if (++unacknowledged >= kMaxUnacknowledgedSends) {
            return ERunOutcome::TransferFailed;
        }
        m_view.EnableUpdateButton(false);
    }
    return ERunOutcome::Succeeded;
}
