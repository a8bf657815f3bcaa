#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "device/Hid.h"
#include "protocol/BootLoader.h"
#include "update/ImageAge.h"
#include "update/RunOutcome.h"
#include "update/RunRequest.h"
#include "update/RunTrace.h"
#include "update/TransferObserver.h"
#include "update/UpdateContext.h"
#include "update/UpdateView.h"

// One update run: the user chooses a package and confirms the image for the connected
// gamepad, the image goes to the boot loader block by block, the boot loader is told to finish
// and to restart, and the user is told how it ended. It reaches the window only through the
// view and the gamepad only through the boot loader and the device link.
//
// Threads: Run and the operations it calls run on the update worker; the device link and the
// boot loader are the run's alone while it is under way (the dialog holds device events back).
// RequestStop and IsTransferring may be called from any thread.
class CUpdateRun {
public:
    // Sends of one block in a row without an acknowledgement before the run gives up (~5 s).
    static constexpr int kMaxUnacknowledgedSends = 25;
    // The read time-out while the transfer commands run.
    static constexpr uint32_t kTransferTimeoutMs = 10;

    // `productId` and `deviceVersion` are the connected product and its packed version as the
    // last identification left them (0 and 0x5A5A5A5A before any); the run reads them and
    // never writes them. They belong to whoever owns the run: the window's gamepad, or one
    // session's.
    CUpdateRun(CUpdateView& view, CHid& hid, CBootLoader& bootLoader, UpdateContext& context,
               const uint32_t& productId, const uint32_t& deviceVersion);
    CUpdateRun(const CUpdateRun&) = delete;
    CUpdateRun& operator=(const CUpdateRun&) = delete;

    // The whole run; answers how it ended. `identify` asks the gamepad on the link who it is,
    // true when it answered: the run asks at its start, and the image and the confirmation
    // follow that answer alone; once confirmed, it asks again, and a gamepad that has gone or
    // answers otherwise is refused before anything is sent. Every end but an
    // unsupported product refreshes the update button from a new search; every failure after
    // the chooser has closed ends in one box that says what happened and what to do, and puts
    // the bar back to 0.
    ERunOutcome Run(const std::function<bool()>& identify);

    // The chooser, the lookup of the image for the connected product, and the confirmation.
    // True when the user agreed: the context then describes the image, holds it whole (read
    // once, from the file the header came from) and the read time-out is 10 ms. False otherwise,
    // with the reason in SelectionOutcome(); every refusal of the package has said why in a box.
    bool SelectFirmware();
    ERunOutcome SelectionOutcome() const { return m_selectionOutcome; }

    // Enables the update button when a new search finds the gamepad, disables it otherwise.
    void RefreshUpdateButton();

    // The transfer commands as the run uses them (see CBootLoader for attempts and waits).
    // WriteData sends nothing for a product outside the supported list: it disables the
    // update button and answers 0.
    int BeginUpdate(uint32_t startAddress, uint32_t imageSize);
    int WriteData(const uint8_t* block, uint32_t address, uint32_t length, uint32_t imageSize);
    int FinishUpdate(uint32_t imageSize, uint32_t versionWord);
    int RestartDevice();

    // Asks the run to stop before its next block; a begin that waits stops waiting.
    void RequestStop() { m_bStopRequested = true; }
    // Clears a stop request before a new run starts.
    void ClearStopRequest() { m_bStopRequested = false; }
    bool StopRequested() const { return m_bStopRequested; }
    // True once the gamepad may have been told to begin: stopping now leaves it unfinished.
    // False again once the last command of the transfer has been answered (or has failed),
    // before the run says how it ended.
    bool IsTransferring() const { return m_bTransferring; }
    // Called on the worker when the transfer has ended, before the run shows how it ended: what
    // was asked about stopping it has no object any more. Set before a run starts.
    void SetTransferEndedHandler(std::function<void()> handler) {
        m_onTransferEnded = std::move(handler);
    }
    // Called on the worker when the transfer begins, before the begin command is sent: what was
    // said of an earlier transfer no longer holds. Set before a run starts.
    void SetTransferBeginsHandler(std::function<void()> handler) {
        m_onTransferBegins = std::move(handler);
    }

    // Tells `observer` when each transfer begins and ends (none: nullptr); `identified` is
    // what the owner's identification learnt of the gamepad, read when a transfer begins. Both
    // outlive the run. Set before a run starts.
    void SetTransferObserver(CTransferObserver* observer, const DeviceInfo* identified) {
        m_observer = observer;
        m_identified = identified;
    }
    // The gamepad as the user saw it when choosing to update (the window's title, the command
    // line's line): the run's own identification must find the same model and packed version,
    // or the run ends as GamepadChanged with nothing sent. For the next run only; without it
    // the run takes what its identification finds.
    void ExpectGamepad(uint32_t productId, uint32_t packedVersion) {
        m_expected = CExpectedGamepad{productId, packedVersion};
    }
    // Where the chooser opens: a folder, or a file that it selects in its folder; empty: the
    // usual start folder. Set before a run starts.
    void SetChooserStart(const std::string& start) { m_chooserStart = start; }
    // Which images beside a newer one the run may confirm and send. Set before a run starts.
    void SetRequest(const CRunRequest& request) { m_request = request; }

private:
    ERunOutcome Prepare(const std::function<bool()>& identify, bool& refresh);
    ERunOutcome Transfer();
    ERunOutcome WhyNoRecord(const std::string& path);
    ERunOutcome CheckSameGamepad();
    // The signature, the policy and the image's version: the outcome that refuses the package,
    // None when it may be confirmed.
    ERunOutcome JudgeChosenPackage();
    std::string ConfirmationQuestion() const;
    bool ReadImage();
    // Begin, blocks, finish and restart, under the guards against sleep and shutdown.
    ERunOutcome SendImage();
    void ReportTransfer(ERunOutcome outcome);
    ERunOutcome TransferImage();
    uint32_t TakePiece(uint32_t imageOffset);
    bool RefuseSelection(ERunOutcome outcome);
    void ShowNotRecognized();
    // The outcome's message (OutcomeText.h) in an error box.
    void ShowOutcome(ERunOutcome outcome);

    CUpdateView& m_view;
    CHid& m_hid;
    CBootLoader& m_bootLoader;
    UpdateContext& m_context;
    const uint32_t& m_productId;
    const uint32_t& m_deviceVersion;
    std::function<bool()> m_identify;  // the run's identification; worker thread
    std::atomic<bool> m_bStopRequested{false};
    std::atomic<bool> m_bTransferring{false};
    std::function<void()> m_onTransferEnded;
    std::function<void()> m_onTransferBegins;
    ERunOutcome m_selectionOutcome = ERunOutcome::None;  // worker thread
    CRunTrace m_trace;                                   // worker thread
    CTransferObserver* m_observer = nullptr;
    const DeviceInfo* m_identified = nullptr;
    std::string m_chooserStart;
    CRunRequest m_request;
    struct CExpectedGamepad {
        uint32_t productId;
        uint32_t packedVersion;
    };
    std::optional<CExpectedGamepad> m_expected;  // set before a run, read by it
};
