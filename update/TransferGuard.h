#pragma once

#include <cstdint>
#include <string>

class CUpdateView;

// Holds the system's guards against sleep, log-off and shutdown while it lives: made when a
// transfer begins and destroyed when it ends, whatever the outcome, on the thread that runs
// the transfer. On Linux a logind inhibitor lock for sleep and shutdown ("block"); on Windows
// the thread's execution state that keeps the system awake (the window itself answers the
// end-session query and gives the reason). A system without such a guard (no logind, no
// system bus) is no error: nothing is guarded and a debug line says why.
class CTransferGuard {
public:
    // `why` is shown by the system to whoever tries to suspend or shut down.
    CTransferGuard(const std::string& why, CUpdateView& view);
    ~CTransferGuard();
    CTransferGuard(const CTransferGuard&) = delete;
    CTransferGuard& operator=(const CTransferGuard&) = delete;

    bool IsHeld() const { return m_bHeld; }

private:
    bool m_bHeld = false;
    intptr_t m_native = -1;  // Linux: the inhibitor's descriptor, closed to let go
};
