#include "update/UpdateRun.h"

#include <algorithm>

#include "package/FirmwarePackage.h"
#include "update/TextTable.h"

CUpdateRun::CUpdateRun(CUpdateView& view, CHid& hid, CBootLoader& bootLoader,
                       UpdateContext& context, const uint32_t& productId)
    : m_view(view),
      m_hid(hid),
      m_bootLoader(bootLoader),
      m_context(context),
      m_productId(productId) {
    m_bootLoader.SetStopFlag(&m_bStopRequested);
}

void CUpdateRun::RefreshUpdateButton() {
    m_view.EnableUpdateButton(m_hid.FindDevice() == 1);
}

int CUpdateRun::BeginUpdate(uint32_t startAddress, uint32_t imageSize) {
    return m_bootLoader.Begin(startAddress, imageSize);
}

int CUpdateRun::WriteData(const uint8_t* block, uint32_t address, uint32_t length,
                          uint32_t imageSize) {
    if (!IsSupportedProduct(m_productId)) {
        m_view.EnableUpdateButton(false);
        return 0;
    }
    return m_bootLoader.WriteData(block, address, length, imageSize);
}

int CUpdateRun::FinishUpdate(uint32_t imageSize, uint32_t versionWord) {
    return m_bootLoader.Finish(imageSize, versionWord);
}

int CUpdateRun::RestartDevice() {
    return m_bootLoader.Restart();
}

ERunOutcome CUpdateRun::Run() {
    ERunOutcome outcome = ERunOutcome::None;
    bool refresh = true;
    if (!SelectFirmware()) {
        outcome = m_selectionOutcome;
    } else if (!IsSupportedProduct(m_productId)) {
        m_view.EnableUpdateButton(false);
        outcome = ERunOutcome::ProductNotSupported;
        refresh = false;
    } else if (m_bStopRequested) {  // the window was closed while the user chose
        outcome = ERunOutcome::Stopped;
    } else {
        outcome = Transfer();
    }
    m_context.packageFile.Close();
    m_bTransferring = false;
    if (refresh) {
        RefreshUpdateButton();
    }
    return outcome;
}

ERunOutcome CUpdateRun::Transfer() {
    UpdateContext& ctx = m_context;
    m_bTransferring = true;
    if (BeginUpdate(ctx.startAddress, ctx.imageSize) == 0) {
        return m_bStopRequested ? ERunOutcome::Stopped : ERunOutcome::BeginFailed;
    }
    const ERunOutcome transferred = TransferImage();
    ctx.packageFile.Close();
    if (transferred != ERunOutcome::Succeeded) {
        if (transferred == ERunOutcome::TransferFailed) {
            ShowBox(kTextUpdateIncomplete);
        }
        return transferred;
    }
    if (FinishUpdate(ctx.imageSize, ctx.newVersion) == 0) {
        return ERunOutcome::FinishFailed;
    }
    RestartDevice();
    m_view.MessageBox("\n " + LoadText(kTextFirmwareUpgraded) + " \n", LoadText(kTextCaption),
                      EMessageBoxButtons::Ok);
    m_view.ShowSuccessLabel(true);
    m_view.SetProgress(0, 0, 0);
    return ERunOutcome::Succeeded;
}

bool CUpdateRun::ReadPiece(uint32_t imageOffset, uint32_t& pieceLength) {
    // The last piece ends with the image: bytes after it belong to the next record.
    const uint32_t wanted =
        std::min<uint32_t>(UpdateContext::PIECE_SIZE, m_context.imageSize - imageOffset);
    const int64_t at = int64_t{m_context.recordOffset} + FirmwareHeader::kSize + imageOffset;
    pieceLength = wanted;
    return m_context.packageFile.ReadAt(at, m_context.piece.data(), wanted) == int64_t{wanted};
}

ERunOutcome CUpdateRun::TransferImage() {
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
