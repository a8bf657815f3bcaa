#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "app/DeviceChangeEvents.h"
#include "device/Hid.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "protocol/BootLoader.h"
#include "protocol/DeviceInfo.h"
#include "update/ReturnCheck.h"
#include "update/RunOutcome.h"
#include "update/UpdateContext.h"
#include "update/UpdateRun.h"
#include "update/UpdateView.h"

class CUpdateDlg;

// The one dialog; set by its constructor.
extern CUpdateDlg* g_pUpdateDlg;

// The dialog's logic: start-up, identification, the update button and device events, around
// the device link, the boot loader and the update run. It reaches the window only through the
// view and the gamepad only through its device link.
//
// Threads: the window thread is the view's. Everything but the update run's own operations is
// called there; a run goes on the worker that OnUsbUpdate starts. While a run is under way it
// alone uses the device link: device events are noted and handled when it has ended.
class CUpdateDlg {
public:
    CUpdateDlg(CUpdateView& view, CHidBackend& backend);
    // Waits for a run under way, asking it to stop first.
    virtual ~CUpdateDlg();
    CUpdateDlg(const CUpdateDlg&) = delete;
    CUpdateDlg& operator=(const CUpdateDlg&) = delete;

    // Window thread. Sets up the window, searches for the gamepad and identifies it. True.
    bool OnInitDialog();
    // The update button: opens the device link and starts a run on a worker thread. Ignored
    // while a run is under way.
    void OnUsbUpdate();
    // A device-change notification (the system's event type; only the low 16 bits count):
    // searches again and sets the button and the title; an arrival also reopens and
    // identifies. Always 1.
    int OnDeviceChange(uint32_t eventType, uintptr_t eventData);
    // A backend's arrival or removal, as OnDeviceChange handles it.
    void OnHotplugEvent(EHotplugEvent event) { OnDeviceChange(DeviceChangeFor(event), 0); }
    // The user asks to close the window. True when it may close now; otherwise the window
    // stays until the run has ended and is then closed through the view.
    bool OnCloseRequest();

    // Text `index` of the text table, anew at each call. Any thread.
    static std::string LoadText(int index);

    // The boot loader's exchanges, as the dialog offers them (CBootLoader has the attempts and
    // waits; CUpdateRun adds the run's duties). Never two at once.
    bool SendCommand(const uint8_t* payload, uint32_t length, uint32_t address, uint32_t totalSize,
                     uint16_t command, uint16_t reserved, bool withChecksum) {
        return m_bootLoader.SendCommand(payload, length, address, totalSize, command, reserved,
                                        withChecksum);
    }
    // CMD_GET_INFO; on an accepted reply stores the product ID and version and shows the
    // version in the title. 1 or 0. Window thread.
    int IdentifyDevice();
    // Opens the device link and, when that worked and the gamepad was ever found, identifies.
    void OpenAndIdentify();
    int BeginUpdate(uint32_t startAddress, uint32_t imageSize) {
        return m_run.BeginUpdate(startAddress, imageSize);
    }
    int WriteData(const uint8_t* block, uint32_t address, uint32_t length, uint32_t imageSize) {
        return m_run.WriteData(block, address, length, imageSize);
    }
    int FinishUpdate(uint32_t imageSize, uint32_t versionWord) {
        return m_run.FinishUpdate(imageSize, versionWord);
    }
    int RestartDevice() { return m_run.RestartDevice(); }

    // The update run's stages: the worker thread.
    bool SelectFirmware() { return m_run.SelectFirmware(); }
    void RunUpdate();
    void RefreshUpdateButton() { m_run.RefreshUpdateButton(); }

    bool IsRunActive() const { return m_bRunActive; }
    // True while the run may have told the gamepad to begin and has not ended: stopping, or
    // letting the system sleep or shut down, would leave the gamepad half-written. Any thread.
    bool IsTransferring() const { return m_run.IsTransferring(); }
    // True from an accepted identification until a removal finds the gamepad gone. Window thread.
    bool IsIdentified() const { return m_bIdentified; }
    // What the last accepted identification reported (the revision is kept nowhere else).
    const DeviceInfo& LastDeviceInfo() const { return m_lastDeviceInfo; }
    // Asks a run under way to stop before its next block. Any thread.
    void RequestStop() { m_run.RequestStop(); }
    // Which images beside a newer one the runs may send (the window's: any, after asking).
    // No run under way.
    void SetRunRequest(const CRunRequest& request) { m_run.SetRequest(request); }
    ERunOutcome LastRunOutcome() const { return m_runOutcome; }
    // How the gamepad came back from the restart of the last successful run: NotBack until
    // it has been identified at the same place again. Window thread.
    const CReturnCheck& LastReturn() const { return m_lastReturn; }
    // True while the return of the gamepad from the restart of the last successful run is still
    // awaited: LastReturn may yet change. Window thread.
    bool AwaitsReturn() const;
    // The last run succeeded and the gamepad did not come back from its restart with another
    // version than the image's (so far: see AwaitsReturn). Window thread.
    bool LastRunTook() const {
        return m_runOutcome == ERunOutcome::Succeeded &&
               m_lastReturn.result != EReturn::OtherVersion;
    }

    // Keeps the update history in `store` (outliving the dialog), naming `frontEnd` as the
    // program: each transfer is recorded, and a gamepad whose last update did not complete is
    // noted (the notice says so, the chooser opens at that package). Before OnInitDialog.
    void UseHistory(CHistoryStore& store, const std::string& frontEnd);
    // The recorder of this dialog's runs; null without a history.
    CHistoryRecorder* HistoryRecorder() const { return m_recorder.get(); }

    // The device link, for front ends that name the device. Window thread, no run under way.
    CHid& Hid() { return m_hid; }
    const CHid& Hid() const { return m_hid; }
    // The product ID of the last accepted identification; 0 before any.
    uint32_t ProductId() const { return m_dwProductId; }
    // The last run's image, for front ends that report it once the run has ended.
    const UpdateContext& Context() const { return m_context; }
    // The SHA-256 the next runs' package must have (see UpdateContext::requiredSha256).
    void RequirePackageDigest(const std::string& sha256) { m_context.requiredSha256 = sha256; }

private:
    friend void UpdateThreadProc();

    void ShowPlainTitle();
    // After a removal that left a gamepad present: identifies it when it is not the one the
    // title names (another gamepad, or one the title lost while a run was under way).
    void IdentifyRemaining();
    // Shows, or takes away, what the last search found that the user must read in full.
    void ShowSearchNotice();
    // The gamepad that the link leads to was identified as a model outside the supported list.
    bool IsUnsupportedGamepadServed() const;
    // The words of notice `notice` (a text index, 0 for none) as the window shows them.
    std::string NoticeText(int notice) const;
    // The notice for a gamepad whose last update did not complete (0 when it did, or without a
    // history), and the chooser's folder that goes with it.
    int WayBackNotice();
    void OnRunEnded();
    // After a successful run: the gamepad's next identification at the same place, within a
    // while, is its return from the restart; one with another version gets a notice.
    void AwaitReturn();
    void CheckReturn(const DeviceInfo& info);
    // Window thread, while the worker waits: the transfer begins; a note that the last one did
    // not complete goes.
    void OnTransferBegins();
    // Window thread, while the worker waits: the transfer has ended, the run has yet to say how.
    void OnTransferEnded();
    void ReplayDeferredDeviceEvents();

    CUpdateView& m_view;
    CHid m_hid;
    CBootLoader m_bootLoader{m_hid};
    uint32_t m_dwProductId = 0;  // 0 is no supported product: nothing identified yet
    UpdateContext m_context;
    // The window's gamepad keeps its version in g_dwDeviceVersion.
    CUpdateRun m_run{m_view, m_hid, m_bootLoader, m_context, m_dwProductId, g_dwDeviceVersion};
    std::thread m_hUpdateThread;
    // Written on the window thread, except by the identification that a run makes while the
    // window thread keeps away from the device link (see RunUpdate).
    bool m_bRunActive = false;
    bool m_bIdentified = false;
    CGamepadIdentity m_identified;  // the gamepad that the last accepted identification asked
    // A removal came while a run was under way: the title shows no version until the gamepad
    // that the window serves has been identified again. Window thread.
    bool m_bTitleStale = false;
    DeviceInfo m_lastDeviceInfo;
    bool m_bCloseWhenRunEnds = false;
    bool m_bStopQuestionOpen = false;
    bool m_bStopQuestionOutlived = false;  // the transfer ended while the question was open
    uint32_t m_deferredDeviceEvents = 0;
    int m_noticeShown = 0;  // the text index of the notice shown, 0 for none
    std::string m_noticeText;
    // The return awaited after a successful run (see AwaitReturn); window thread.
    bool m_bReturnAwaited = false;
    CGamepadIdentity m_transferTo;  // the gamepad of the last transfer
    CGamepadIdentity m_returnFrom;  // the gamepad that was told to restart
    FirmwareHeader m_returnImage;
    std::chrono::steady_clock::time_point m_returnDeadline;
    std::string m_returnNotice;  // shown when no search notice is
    CReturnCheck m_lastReturn;
    CHistoryStore* m_history = nullptr;
    std::unique_ptr<CHistoryRecorder> m_recorder;
    std::string m_wayBackPackage;     // the package the notice names
    bool m_bHeldByAnother = false;    // another program's update held it at the last open
    std::string m_historyUnreadable;  // why the history cannot be read, for the notice
    std::atomic<ERunOutcome> m_runOutcome{ERunOutcome::None};
};

// The update worker's start routine: runs the dialog's update, then hands the end of the run
// back to the window thread.
void UpdateThreadProc();
