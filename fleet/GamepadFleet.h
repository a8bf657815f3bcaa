#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/HidBackend.h"
#include "fleet/FleetObserver.h"
#include "fleet/FleetUnit.h"
#include "fleet/FleetUnitView.h"
#include "fleet/OwnerThread.h"
#include "history/HistoryStore.h"
#include "package/PackageSignature.h"
#include "update/ImageAge.h"

// The last outcome of one gamepad that a fleet took up, however often it came and went.
struct CGamepadTally {
    CHidInterfaceInfo listing;
    CGamepadOutcome outcome;
};

// Gamepads updated side by side with one package, each with a session and a worker of its
// own, every event reaching the observer on the owner's thread: the plan (each gamepad
// identified, its image found, or why it is skipped), the start after one confirmation, the
// runs served until they end, a stop, the waits for their return after the restart, and what
// became of each. It knows no console and no texts: front ends render its typed values.
class CGamepadFleet {
public:
    // `backend`, `owner`, `observer` and `history` (null: none) outlive the fleet; each run's
    // record in the history names `program`.
    CGamepadFleet(CHidBackend& backend, COwnerThread& owner, CFleetObserver& observer,
                  std::string package, CHistoryStore* history, std::string program);
    // Every run must have ended by then: a worker waits for the owner's thread, which serves
    // it only in Serve.
    ~CGamepadFleet();
    CGamepadFleet(const CGamepadFleet&) = delete;
    CGamepadFleet& operator=(const CGamepadFleet&) = delete;

    // Which images beside a newer one the runs may send; the plan skips the others. Before
    // the first Plan or Offer.
    void SetRunRequest(const CRunRequest& request) { m_request = request; }
    // The package's signature, judged once for every gamepad's plan.
    const CSignatureCheck& PackageSignature();
    // The plan for the interface `info`: identifies its gamepad and finds the package's image
    // for its model; `skipped` says why it cannot be updated. Sends nothing.
    CFleetUnit& Plan(const CHidInterfaceInfo& info);
    // How many of the planned gamepads are to be updated.
    size_t PlannedCount() const;
    // Starts every planned gamepad that is to be updated, the user's one confirmation holding
    // for each as it was listed.
    void StartPlanned();
    // A gamepad that arrived (watching): it is taken up and its run started unless the fleet
    // is stopping, waits for its return after an update here (that wait checks it), or has a
    // run for it under way (it is offered again once that run's end is known). The unit taken
    // up, or null.
    CFleetUnit* Offer(const CHidInterfaceInfo& info, EConfirmPolicy policy);

    // Serves the runs and the return waits for up to `ms`; the observer hears of each end.
    void Serve(int ms);
    // Asks every run to stop before its next block and ends the return waits (those not back
    // are NotBack, stopped). The runs end in the next rounds of Serve.
    void Stop();
    bool StopAsked() const { return m_bStopAsked; }
    // True while a run is under way (or ended and not yet served).
    bool AnyRunning() const;
    // True while a run may have told its gamepad to begin.
    bool AnyTransferring() const;
    // True while a return is waited for.
    bool AnyAwaited() const;

    // Waits up to `seconds` for the return of each gamepad updated so far, side by side (0: not
    // at all); answers how many are waited for.
    size_t AwaitReturns(double seconds);
    // Waits up to `seconds` for the return of each gamepad as soon as its update succeeds
    // (0: not waited for).
    void AwaitEachReturn(double seconds) { m_eachReturnSeconds = seconds; }
    // Forgets the units that have ended and whose return is not awaited; their gamepads stay
    // in Tally().
    void DropSettled();

    const std::vector<std::unique_ptr<CFleetUnit>>& Units() const { return m_units; }
    // Each gamepad taken up, by its last outcome, in the order first taken up.
    const std::vector<CGamepadTally>& Tally() const { return m_tally; }

private:
    CFleetUnit& Add(const CHidInterfaceInfo& info);
    bool Start(CFleetUnit& unit, EConfirmPolicy policy);
    void End(CFleetUnit& unit);
    CGamepadOutcome ResultOf(const CFleetUnit& unit) const;
    void Await(CFleetUnit& unit, double seconds);
    void LookForReturns();
    void Settle(CFleetUnit& unit, const CReturnCheck& check);
    void EndWaitsStopped();
    void Count(const CFleetUnit& unit);
    bool InHand(const CHidInterfaceInfo& info, bool awaited) const;

    CHidBackend& m_backend;
    COwnerThread& m_owner;
    CFleetObserver& m_observer;
    std::string m_package;
    CHistoryStore* m_history;
    std::string m_program;
    std::vector<std::unique_ptr<CFleetUnit>> m_units;
    std::vector<CGamepadTally> m_tally;
    std::vector<std::pair<CHidInterfaceInfo, EConfirmPolicy>> m_heldBack;
    size_t m_taken = 0;
    double m_eachReturnSeconds = 0;
    std::chrono::steady_clock::time_point m_nextLook;
    bool m_bStopAsked = false;
    CRunRequest m_request;
    std::optional<CSignatureCheck> m_signature;
};
