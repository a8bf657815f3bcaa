#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "device/Hid.h"
#include "protocol/BootLoader.h"
#include "protocol/DeviceInfo.h"
#include "update/RunOutcome.h"
#include "update/UpdateContext.h"
#include "update/UpdateRun.h"
#include "update/UpdateView.h"

// One gamepad, one object: a link held to one interface, a boot loader with its own reply
// buffer, what identification learnt, the update context, the run and the worker that runs it.
// Nothing here is process-wide, so sessions for several gamepads run side by side in one
// process and share nothing but the backend and, when the front end wants it, a view's loop.
// The window's own gamepad is the dialog's (CUpdateDlg), not a session's.
//
// Threads: Identify and Start on one controlling thread while no run is under way; the run
// then goes on the session's worker, reaching the front end only through `view`. RequestStop,
// IsRunning and Outcome from any thread; the rest once Wait has returned.
class CGamepadSession {
public:
    // `backend` and `view` outlive the session. The link never looks beyond `path`.
    CGamepadSession(CHidBackend& backend, const std::string& path, CUpdateView& view);
    // Asks a run under way to stop before its next block, and waits for it.
    ~CGamepadSession();
    CGamepadSession(const CGamepadSession&) = delete;
    CGamepadSession& operator=(const CGamepadSession&) = delete;

    // Opens the gamepad with a shared claim, asks it who it is, and lets go of it again.
    // True when it answered; false when it is gone, busy, denied or silent (see Hid()).
    bool Identify();

    // Claims the gamepad for the update and starts the run on the worker; the view's chooser
    // names the package and its confirmation answers for the user. False, with Outcome()
    // GamepadBusy or None, when the claim was refused; nothing was sent then.
    bool Start();
    bool IsRunning() const { return m_bRunning; }
    // Ends the run before its next block (a begin that waits stops waiting).
    void RequestStop() { m_run.RequestStop(); }
    // Waits until the worker has ended; the session then holds no claim on the gamepad.
    void Wait();
    ERunOutcome Outcome() const { return m_outcome; }
    // Tells `observer` (outliving the session; nullptr: none) when each transfer begins and
    // ends. Before Start.
    // Which images beside a newer one the run may send. Before Start.
    void SetRunRequest(const CRunRequest& request) { m_run.SetRequest(request); }
    void SetTransferObserver(CTransferObserver* observer) {
        m_run.SetTransferObserver(observer, &m_info);
    }

    const std::string& Path() const { return m_path; }
    bool IsIdentified() const { return m_bIdentified; }
    // What the last accepted identification reported.
    const DeviceInfo& Info() const { return m_info; }
    const UpdateContext& Context() const { return m_context; }
    CHid& Hid() { return m_hid; }
    const CHid& Hid() const { return m_hid; }

private:
    // The exchange alone, on a link that is open.
    bool IdentifyOnLink();
    void Work();

    std::string m_path;
    CUpdateView& m_view;
    CHid m_hid;
    CBootLoader m_bootLoader{m_hid};
    DeviceInfo m_info;
    bool m_bIdentified = false;
    uint32_t m_productId = 0;               // 0 is no supported product: nothing identified yet
    uint32_t m_deviceVersion = 0x5A5A5A5A;  // as the window starts before any identification
    UpdateContext m_context;
    CUpdateRun m_run{m_view, m_hid, m_bootLoader, m_context, m_productId, m_deviceVersion};
    std::thread m_worker;
    std::atomic<bool> m_bRunning{false};
    std::atomic<ERunOutcome> m_outcome{ERunOutcome::None};
};
