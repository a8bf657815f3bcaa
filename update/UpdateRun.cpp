#include "update/UpdateRun.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/PreciseTimer.h"
#include "package/FirmwarePackage.h"
#include "update/TextTable.h"
#include "update/TransferGuard.h"

CUpdateRun::CUpdateRun(CUpdateView& view, CHid& hid, CBootLoader& bootLoader,
                       UpdateContext& context, const uint32_t& productId,
                       const uint32_t& deviceVersion)
    : m_view(view),
      m_hid(hid),
      m_bootLoader(bootLoader),
      m_context(context),
      m_productId(productId),
      m_deviceVersion(deviceVersion),
      m_trace(view) {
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
    m_trace.Start();
    bool refresh = true;
    m_identify = identify;
    const ERunOutcome outcome = Prepare(identify, refresh);
    m_identify = nullptr;
    m_expected.reset();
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
        m_trace.Step("identification: the gamepad does not answer");
        ShowOutcome(ERunOutcome::NotIdentified);
        return ERunOutcome::NotIdentified;
    }
    m_trace.Step("identification: model 0x%04X", static_cast<unsigned>(m_productId));
    // The user chose to update the gamepad as shown before the run: another answer now is
    // another gamepad, or one that changed, and nothing is sent to it.
    if (m_expected &&
        (m_expected->productId != m_productId || m_expected->packedVersion != m_deviceVersion)) {
        m_trace.Step("identification: not the gamepad shown (model 0x%04X)",
                     static_cast<unsigned>(m_expected->productId));
        ShowOutcome(ERunOutcome::GamepadChanged);
        return ERunOutcome::GamepadChanged;
    }
    // Nothing can be sent to a model outside the list: say so before anything is asked.
    if (!IsSupportedProduct(m_productId)) {
        m_view.EnableUpdateButton(false);
        ShowOutcome(ERunOutcome::ProductNotSupported);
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

ERunOutcome CUpdateRun::Transfer() {
    m_bTransferring = true;
    if (m_onTransferBegins) {
        m_onTransferBegins();
    }
    if (m_observer != nullptr) {
        static const DeviceInfo kUnknown;
        m_observer->TransferBegins(
            {m_hid, m_identified != nullptr ? *m_identified : kUnknown, m_context});
    }
    ERunOutcome outcome = ERunOutcome::None;
    {
        // No sleep, log-off or shutdown from the begin to the restart; the boxes come after.
        const CTransferGuard guard(LoadText(kTextTransferGuardReason), m_view);
        outcome = SendImage();
    }
    m_bTransferring = false;
    if (m_observer != nullptr) {
        // The selection set the count to 0; each acknowledged block adds its bytes.
        m_observer->TransferEnds(outcome, m_context.progressCount);
    }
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
    m_trace.Step("begin: image of %u bytes for 0x%08X, version word 0x%08X", ctx.imageSize,
                 ctx.startAddress, ctx.newVersion);
    if (BeginUpdate(ctx.startAddress, ctx.imageSize) == 0) {
        if (m_bStopRequested) {
            m_trace.Step("begin: stopped while waiting for the gamepad");
            return ERunOutcome::Stopped;
        }
        m_trace.Step("begin: not accepted");
        if (m_bootLoader.BeginRefusal() == 0) {
            return ERunOutcome::BeginFailed;
        }
        return m_bootLoader.BeginStayedBusy() ? ERunOutcome::BeginStayedBusy
                                              : ERunOutcome::ImageRefused;
    }
    m_trace.Step("begin: accepted");
    const ERunOutcome transferred = TransferImage();
    if (transferred != ERunOutcome::Succeeded) {
        return transferred;
    }
    m_trace.Step("finish: sent");
    if (FinishUpdate(ctx.imageSize, ctx.newVersion) == 0) {
        m_trace.Step("finish: not confirmed");
        return ERunOutcome::FinishFailed;
    }
    m_trace.Step("finish: confirmed; restart sent");
    const int restarted = RestartDevice();
    m_trace.Step(restarted ? "restart: answered" : "restart: no answer (none is needed)");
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
        case ERunOutcome::ImageRefused:
        case ERunOutcome::BeginStayedBusy:
        case ERunOutcome::BeginFailed:
        case ERunOutcome::TransferFailed:
        case ERunOutcome::FinishFailed:
            ShowOutcome(outcome);
            break;
        default:  // stopped: the user asked for it and is told nothing more
            break;
    }
}

// Copies the piece at `imageOffset` of the image read before the begin; the last piece ends
// with the image.
uint32_t CUpdateRun::TakePiece(uint32_t imageOffset) {
    const uint32_t length = std::min<uint32_t>(PIECE_SIZE, m_context.imageSize - imageOffset);
    std::memcpy(m_context.piece.data(), m_context.image.data() + imageOffset, length);
    return length;
}

ERunOutcome CUpdateRun::TransferImage() {
    UpdateContext& ctx = m_context;
    uint32_t sent = 0;
    uint32_t pieceLength = TakePiece(0);
    m_view.SetProgress(0, 0, ctx.imageSize);
    m_trace.StartBlocks(ctx.imageSize, PIECE_SIZE);
    int unacknowledged = 0;
    while (sent < ctx.imageSize) {
        if (m_bStopRequested) {
            m_trace.Step("stopped after %u of %u bytes", sent, ctx.imageSize);
            return ERunOutcome::Stopped;
        }
        if (WriteData(ctx.piece.data(), ctx.startAddress + sent, pieceLength, ctx.imageSize)) {
            unacknowledged = 0;
            sent += pieceLength;
            ctx.progressCount = sent;
            if (sent < ctx.imageSize) {
                pieceLength = TakePiece(sent);
            }
            m_view.SetProgress(static_cast<int>(uint64_t{ctx.progressCount} * 100 / ctx.imageSize),
                               ctx.progressCount, ctx.imageSize);
            m_trace.BlocksDone(sent);
        } else if (++unacknowledged >= kMaxUnacknowledgedSends) {
            m_trace.Step("no acknowledgement after %d sends at 0x%08X: the transfer failed",
                         unacknowledged, ctx.startAddress + sent);
            return ERunOutcome::TransferFailed;
        } else {
            m_trace.Unacknowledged(sent, ctx.startAddress + sent, unacknowledged);
        }
        m_view.EnableUpdateButton(false);
    }
    return ERunOutcome::Succeeded;
}
