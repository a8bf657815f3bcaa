#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "app/DeviceChangeEvents.h"
#include "app/UpdateView.h"
#include "device/Hid.h"
#include "protocol/DeviceInfo.h"
#include "update/UpdateContext.h"

class CUpdateDlg;

// The one dialog; set by its constructor.
extern CUpdateDlg* g_pUpdateDlg;
// The firmware version that identification learnt: version in the low 16 bits, beta in bits
// 16 to 23. 0x5A5A5A5A until the first identification.
extern uint32_t g_dwDeviceVersion;

// How the last update run ended, for front ends that report it (the window shows only the
// button, the bar and the boxes).
enum class ERunOutcome {
    None,  // no run has ended yet
    Succeeded,
    ChooserCancelled,
    NoRecordForProduct,
    PackageUnreadable,
    NotRecognized,  // the "not recognized" box was shown
    ConfirmationCancelled,
    ProductNotSupported,
    BeginFailed,
    TransferFailed,  // blocks went unacknowledged, or the package could not be read
    FinishFailed,
    Stopped,  // stopped at the user's request before the image was complete
};

// The dialog's logic: start-up, identification, the update run and device events. It reaches
// the window only through the view and the gamepad only through its device link.
class CUpdateDlg {
public:
    // Bound on sends of one block in a row without an acknowledgement (about 5 s).
    static constexpr int kMaxUnacknowledgedSends = 25;

    CUpdateDlg(CUpdateView& view, CHidBackend& backend);
    virtual ~CUpdateDlg();
    CUpdateDlg(const CUpdateDlg&) = delete;
    CUpdateDlg& operator=(const CUpdateDlg&) = delete;

    // Window thread.
    bool OnInitDialog();
    void OnUsbUpdate();
    int OnDeviceChange(uint32_t eventType, uintptr_t eventData);
    // A backend's arrival or removal, as OnDeviceChange handles it.
    void OnHotplugEvent(EHotplugEvent event) { OnDeviceChange(DeviceChangeFor(event), 0); }
    // The user asks to close the window. True when it may close now; otherwise the window
    // stays until the run has ended and is then closed through the view.
    bool OnCloseRequest();

    static std::string LoadText(int index);

    // Protocol: any thread, but never two exchanges at once.
    bool SendCommand(const uint8_t* payload, uint32_t length, uint32_t address, uint32_t totalSize,
                     uint16_t command, uint16_t reserved, bool withChecksum);
    int IdentifyDevice();
    void OpenAndIdentify();
    int BeginUpdate(uint32_t startAddress, uint32_t imageSize);
    int WriteData(const uint8_t* block, uint32_t address, uint32_t length, uint32_t imageSize);
    int FinishUpdate(uint32_t imageSize, uint32_t versionWord);
    int RestartDevice();

    // Update run: worker thread.
    bool SelectFirmware();
    void RunUpdate();
    void RefreshUpdateButton();

    bool IsRunActive() const { return m_bRunActive; }
    // True from an accepted identification until a removal finds the gamepad gone. Window thread.
    bool IsIdentified() const { return m_bIdentified; }
    // What the last accepted identification reported (the revision is kept nowhere else).
    const DeviceInfo& LastDeviceInfo() const { return m_lastDeviceInfo; }
    // Asks a run under way to stop before its next block. Any thread.
    void RequestStop() { m_bStopRequested = true; }
    ERunOutcome LastRunOutcome() const { return m_runOutcome; }

    // The device link, for front ends that name the device. Window thread, no run under way.
    CHid& Hid() { return m_hid; }
    const CHid& Hid() const { return m_hid; }
    // The product ID of the last accepted identification; 0 before any.
    uint32_t ProductId() const { return m_dwProductId; }
    // The last run's image, for front ends that report it once the run has ended.
    const UpdateContext& Context() const { return m_context; }

    CHid m_hid;
    uint32_t m_dwProductId = 0;  // 0 is no supported product: nothing identified yet
    UpdateContext m_context;

private:
    friend void UpdateThreadProc();
    enum class EPhase { Idle, Selecting, Transferring };

    void ShowPlainTitle();
    void ShowNotRecognized();
    bool RefuseSelection(ERunOutcome outcome);
    void EndRun(ERunOutcome outcome, bool refresh);
    ERunOutcome TransferImage();
    bool ReadPiece(uint32_t imageOffset, uint32_t& pieceLength);
    void OnRunEnded();
    void ReplayDeferredDeviceEvents();
    void DiscardStaleReplies();
    bool ReadAcceptedReply(uint16_t command);

    CUpdateView& m_view;
    std::thread m_hUpdateThread;
    // Written on the window thread only.
    bool m_bRunActive = false;
    bool m_bIdentified = false;
    DeviceInfo m_lastDeviceInfo;
    bool m_bCloseWhenRunEnds = false;
    uint32_t m_deferredDeviceEvents = 0;
    std::atomic<bool> m_bStopRequested{false};
    std::atomic<EPhase> m_phase{EPhase::Idle};
    std::atomic<ERunOutcome> m_runOutcome{ERunOutcome::None};
    ERunOutcome m_selectionOutcome = ERunOutcome::None;  // worker thread
};

void UpdateThreadProc();
