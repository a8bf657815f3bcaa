#include "update/UpdateRun.h"

#include <algorithm>
#include <cstdio>

#include "common/PreciseTimer.h"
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

ERunOutcome CUpdateRun::Run(const std::function<bool()>& identify) {
    // Windows rounds the begin step's 1 ms pauses and the 10 ms reads up to its timer tick.
    const CPreciseTimerScope preciseTimer;
    bool refresh = true;
    const ERunOutcome outcome = Prepare(identify, refresh);
    m_context.packageFile.Close();
    m_bTransferring = false;
    if (outcome != ERunOutcome::Succeeded) {
        m_view.SetProgress(0, 0, 0);
    }
    if (refresh) {
        RefreshUpdateButton();
    }
    return outcome;
}

// Everything before the refresh: identification, the model, the selection and the transfer.
ERunOutcome CUpdateRun::Prepare(const std::function<bool()>& identify, bool& refresh) {
    if (!identify()) {
        ShowBox(kTextGamepadNotAnswering);
        return ERunOutcome::NotIdentified;
    }
    // Nothing can be sent to a model outside the list: say so before anything is asked.
    if (!IsSupportedProduct(m_productId)) {
        m_view.EnableUpdateButton(false);
        ShowModelNotSupported();
        refresh = false;
        return ERunOutcome::ProductNotSupported;
    }
    if (!SelectFirmware()) {
        return m_selectionOutcome;
    }
    if (m_bStopRequested) {  // the window was closed while the user chose
        return ERunOutcome::Stopped;
    }
    return Transfer();
}

void CUpdateRun::ShowModelNotSupported() {
    char model[16];
    std::snprintf(model, sizeof model, "0x%04X", static_cast<unsigned>(m_productId));
    std::string text = LoadText(kTextModelNotSupported);
    const std::string placeholder = "{model}";
    if (const size_t at = text.find(placeholder); at != std::string::npos) {
        text.replace(at, placeholder.size(), model);
    }
    m_view.MessageBox(text, LoadText(kTextCaption), EMessageBoxButtons::Ok);
}

ERunOutcome CUpdateRun::Transfer() {
    m_bTransferring = true;
    const ERunOutcome outcome = SendImage();
    m_bTransferring = false;
    if (m_onTransferEnded) {
        m_onTransferEnded();
    }
    ReportTransfer(outcome);
    return outcome;
}

// Begin, the blocks, finish and restart: everything that the gamepad is sent.
ERunOutcome CUpdateRun::SendImage() {
    UpdateContext& ctx = m_context;
    // The gamepad erases before it answers the begin, for seconds: show that it is busy.
    m_view.ShowBusy(true);
    if (BeginUpdate(ctx.startAddress, ctx.imageSize) == 0) {
        // The begin was sent: the gamepad may have erased its firmware.
        return m_bStopRequested ? ERunOutcome::Stopped : ERunOutcome::BeginFailed;
    }
    const ERunOutcome transferred = TransferImage();
    ctx.packageFile.Close();
    if (transferred != ERunOutcome::Succeeded) {
        return transferred;
    }
    if (FinishUpdate(ctx.imageSize, ctx.newVersion) == 0) {
        return ERunOutcome::FinishFailed;
    }
    RestartDevice();
    return ERunOutcome::Succeeded;
}

void CUpdateRun::ReportTransfer(ERunOutcome outcome) {
    switch (outcome) {
        case ERunOutcome::Succeeded:
            m_view.MessageBox("\n " + LoadText(kTextFirmwareUpgraded) + " \n",
                              LoadText(kTextCaption), EMessageBoxButtons::Ok);
            m_view.ShowSuccessLabel(true);
            m_view.SetProgress(0, 0, 0);
            break;
        case ERunOutcome::PackageCutShort:
            ShowBox(kTextPackageCutShort);
            break;
        case ERunOutcome::BeginFailed:
        case ERunOutcome::TransferFailed:
        case ERunOutcome::FinishFailed:
            ShowBox(kTextUpdateIncomplete);
            break;
        default:  // stopped: the user asked for it and is told nothing more
            break;
    }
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
        return ERunOutcome::PackageCutShort;
    }
    uint32_t sent = 0;
    uint32_t pieceLength = 0;
    if (!ReadPiece(0, pieceLength)) {
        return ERunOutcome::PackageCutShort;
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
                return ERunOutcome::PackageCutShort;  // the package changed under us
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
