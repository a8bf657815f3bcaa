/*
 * Plans, runs and follows the update of each gamepad in a fleet from the owner's thread. Plan or
 * Offer add a unit and Start hands its session to a worker; Serve, called repeatedly, serves the
 * owner's queued tasks, ends runs whose sessions stopped, looks for gamepads back from their
 * restart and replays held-back offers. Each outcome goes into m_tally through Count, matched by
 * IsSameGamepad, so a gamepad seen more than once counts once.
 */
#include "fleet/GamepadFleet.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "device/Hid.h"
#include "fleet/GamepadProbe.h"
#include "fleet/ReturnRecord.h"
#include "history/HistoryRecorder.h"
#include "update/GamepadSession.h"
#include "update/PackageJudgement.h"

namespace {
using CClock = std::chrono::steady_clock;

// How often the bus is looked at for the gamepads whose return is awaited: a restart takes a
// good part of a second, and the first look comes after a pause.
constexpr auto kLookEvery = std::chrono::milliseconds(250);

bool IsUpdateMode(const CHidInterfaceInfo& info) {
    return info.vendorId == CHid::kVendorId && info.productId == CHid::kUpdateModeProductId;
}
}  // namespace

CFleetUnit::CFleetUnit() = default;
CFleetUnit::~CFleetUnit() = default;

const DeviceInfo& CFleetUnit::Identified() const {
    // A zero productId means the plan did not identify it (it came through Offer, or Identify
    // failed), so the session's identification is used.
    return listed.productId != 0 ? listed : session->Info();
}

const FirmwareHeader& CFleetUnit::Image() const {
    return hasImage ? image : session->Context().header;
}

CGamepadFleet::CGamepadFleet(CHidBackend& backend, COwnerThread& owner, CFleetObserver& observer,
                             std::string package, CHistoryStore* history, std::string program)
    : m_backend(backend),
      m_owner(owner),
      m_observer(observer),
      m_package(std::move(package)),
      m_history(history),
      m_program(std::move(program)) {}

CGamepadFleet::~CGamepadFleet() = default;

CFleetUnit& CGamepadFleet::Add(const CHidInterfaceInfo& info) {
    auto unit = std::make_unique<CFleetUnit>();
    // m_taken only grows, so indices stay distinct after DropSettled removes units.
    unit->index = m_taken++;
    unit->listing = info;
    unit->location = info.location.empty() ? info.path : info.location;
    // The view is built before the session, which takes it; the unit is held by unique_ptr, so
    // their addresses stay fixed while m_units grows.
    unit->view = std::make_unique<CFleetUnitView>(m_owner, m_observer, *unit);
    unit->session = std::make_unique<CGamepadSession>(m_backend, info.path, *unit->view);
    if (m_history != nullptr) {  // one record per gamepad
        unit->recorder = std::make_unique<CHistoryRecorder>(*m_history, m_program);
        unit->session->SetTransferObserver(unit->recorder.get());
    }
    m_units.push_back(std::move(unit));
    m_observer.OnTakenUp(*m_units.back());
    return *m_units.back();
}

CFleetUnit& CGamepadFleet::Plan(const CHidInterfaceInfo& info) {
    CFleetUnit& unit = Add(info);
    // Plan stops at the first reason to skip: not identified, model not supported, no image for
    // the model, or an image the request refuses.
    if (!unit.session->Identify()) {
        unit.skipped = {UnidentifiedOutcome(unit.session->Hid())};
        return unit;
    }
    unit.listed = unit.session->Info();
    const uint16_t model = unit.listed.productId;
    if (!IsSupportedProduct(model)) {
        unit.skipped = {EGamepadOutcome::ModelNotSupported};
        return unit;
    }
    const int32_t offset = FindFirmwareRecord(m_package, model);
    unit.hasImage = offset >= 0 && ReadFirmwareHeader(m_package, offset, unit.image);
    if (!unit.hasImage) {
        unit.skipped = {EGamepadOutcome::NoImageForModel};
        return unit;
    }
    // As its run would judge it: an image that the request does not allow is not sent.
    unit.imageAge = JudgeImageAge(unit.image, unit.listed.version);
    const CPackageVerdict verdict = JudgeSending(m_request, PackageSignature(), unit.imageAge);
    // NotNewer only when no policy setting caused the refusal and the image is older or the same;
    // any other refusal becomes Refused, with refusedBy naming the setting. Without a refusal
    // skipped is left as it was.
    const bool notNewer =
        verdict.setting.empty() && (verdict.refusal == ERunOutcome::OlderImage ||
                                    verdict.refusal == ERunOutcome::AlreadyCurrent);
    if (verdict.refusal != ERunOutcome::None) {
        unit.skipped = {notNewer ? EGamepadOutcome::NotNewer : EGamepadOutcome::Refused,
                        verdict.refusal};
        unit.refusedBy = verdict.setting;
    }
    return unit;
}

const CSignatureCheck& CGamepadFleet::PackageSignature() {
    // Checked once and kept; a package that cannot be opened counts as Bad, and without a policy
    // no key is trusted.
    if (!m_signature) {
        static const std::vector<CMinisignKey> kNoKeys;
        const CUpdatePolicy* policy = m_request.policy;
        CPackageFile package;
        m_signature = CSignatureCheck{};
        if (package.Open(m_package)) {
            m_signature = CheckPackageSignature(package, SignatureFileOf(m_package),
                                                policy != nullptr ? policy->trustedKeys : kNoKeys);
        } else {
            m_signature->state = ESignatureState::Bad;
        }
    }
    return *m_signature;
}

size_t CGamepadFleet::PlannedCount() const {
    return static_cast<size_t>(std::count_if(m_units.begin(), m_units.end(), [](const auto& unit) {
        return unit->skipped.Succeeded();
    }));
}

void CGamepadFleet::StartPlanned() {
    for (size_t i = 0; i < m_units.size(); ++i) {
        CFleetUnit& unit = *m_units[i];
        // Skipped units enter the tally now; a failed start was counted by Start, so only the
        // observer is told here.
        if (!unit.skipped.Succeeded()) {
            Count(unit);
        } else if (!Start(unit, EConfirmPolicy::AsListed)) {
            m_observer.OnEnded(unit);
        }
    }
}

CFleetUnit* CGamepadFleet::Offer(const CHidInterfaceInfo& info, EConfirmPolicy policy) {
    // A gamepad whose return is awaited is left to LookForReturns to settle.
    if (m_bStopAsked || !IsUpdateMode(info) || InHand(info, true)) {
        return nullptr;
    }
    // Back from its restart before its run's end was served: that run decides what it is.
    if (InHand(info, false)) {
        // Replayed at the end of Serve, after that pass has served the runs that ended.
        m_heldBack.emplace_back(info, policy);
        return nullptr;
    }
    CFleetUnit& unit = Add(info);
    if (!Start(unit, policy)) {
        m_observer.OnEnded(unit);
    }
    return &unit;
}

bool CGamepadFleet::InHand(const CHidInterfaceInfo& info, bool awaited) const {
    for (const auto& unit : m_units) {
        // awaited picks the test: waiting for its return, or a run started and not yet ended.
        const bool inHand = awaited ? unit->awaited : unit->started && !unit->ended;
        if (inHand && IsSameGamepad(unit->listing, info)) {
            return true;
        }
    }
    return false;
}

bool CGamepadFleet::Start(CFleetUnit& unit, EConfirmPolicy policy) {
    unit.view->Prepare(m_package, *unit.session, unit.listed, policy);
    unit.session->SetRunRequest(m_request);
    bool started = false;
    // started is read right after, so StartWorker must have run the task by the time it returns.
    m_owner.StartWorker([&] { started = unit.session->Start(); });
    unit.started = started;
    if (!started) {
        unit.ended = true;
        // A failed start ends and counts the unit here; the caller tells the observer.
        unit.outcome = ResultOf(unit);
        Count(unit);
    }
    return started;
}

CGamepadOutcome CGamepadFleet::ResultOf(const CFleetUnit& unit) const {
    const CGamepadSession& session = *unit.session;
    // Checked first, so a confirmation refused because the gamepad changed reads as Changed
    // whatever the session's outcome.
    if (unit.view->ChangedSinceConfirmed()) {
        return {EGamepadOutcome::Changed};
    }
    if (!unit.started && session.Outcome() == ERunOutcome::None) {
        return {UnidentifiedOutcome(unit.session->Hid())};
    }
    if (session.Outcome() == ERunOutcome::OlderImage ||
        session.Outcome() == ERunOutcome::AlreadyCurrent) {
        return {EGamepadOutcome::NotNewer, session.Outcome()};
    }
    return OutcomeOfRun(session.Outcome());
}

void CGamepadFleet::Serve(int ms) {
    // Queued tasks are served first, so view events already queued reach the observer before the
    // ends found below.
    m_owner.Serve(ms);
    // By index: the observer may learn of an end while the list grows.
    for (size_t i = 0; i < m_units.size(); ++i) {
        CFleetUnit& unit = *m_units[i];
        if (unit.started && !unit.ended && !unit.session->IsRunning()) {
            unit.session->Wait();
            End(unit);
        }
    }
    LookForReturns();
    // std::exchange empties m_heldBack before the replay, so an offer held back again lands in the
    // fresh list for the next Serve instead of looping here.
    for (const auto& [info, policy] : std::exchange(m_heldBack, {})) {
        Offer(info, policy);
    }
}

void CGamepadFleet::End(CFleetUnit& unit) {
    unit.ended = true;
    unit.outcome = ResultOf(unit);
    Count(unit);
    // Only a successful run goes on to Restart and, with m_eachReturnSeconds above zero, to a wait
    // for its return.
    if (unit.outcome.Succeeded()) {
        unit.view->Progress().SetStep(EUpdateStep::Restart);
        m_observer.OnStep(unit, EUpdateStep::Restart);
    }
    m_observer.OnEnded(unit);
    if (unit.outcome.Succeeded() && m_eachReturnSeconds > 0) {
        Await(unit, m_eachReturnSeconds);
    }
}

void CGamepadFleet::Stop() {
    // Runs are only asked to stop; their ends still come through Serve. Held-back offers are
    // dropped and waits end as stopped at once.
    m_bStopAsked = true;
    m_heldBack.clear();
    for (const auto& unit : m_units) {
        unit->session->RequestStop();
    }
    EndWaitsStopped();
}

void CGamepadFleet::EndWaitsStopped() {
    CReturnCheck stopped;
    stopped.stopped = true;
    for (size_t i = 0; i < m_units.size(); ++i) {
        if (m_units[i]->awaited) {
            Settle(*m_units[i], stopped);
        }
    }
}

bool CGamepadFleet::AnyRunning() const {
    return std::any_of(m_units.begin(), m_units.end(),
                       [](const auto& unit) { return unit->started && !unit->ended; });
}

bool CGamepadFleet::AnyTransferring() const {
    return std::any_of(m_units.begin(), m_units.end(),
                       [](const auto& unit) { return unit->session->IsRunning(); });
}

bool CGamepadFleet::AnyAwaited() const {
    return std::any_of(m_units.begin(), m_units.end(),
                       [](const auto& unit) { return unit->awaited; });
}

size_t CGamepadFleet::AwaitReturns(double seconds) {
    size_t awaited = 0;
    // Zero or fewer seconds awaits none. Example: three ended units, two succeeded, one of them
    // already awaited: one wait begins and 1 is returned.
    for (size_t i = 0; seconds > 0 && i < m_units.size(); ++i) {
        CFleetUnit& unit = *m_units[i];
        if (unit.started && unit.ended && unit.outcome.Succeeded() && !unit.awaited) {
            Await(unit, seconds);
            ++awaited;
        }
    }
    return awaited;
}

void CGamepadFleet::Await(CFleetUnit& unit, double seconds) {
    unit.awaited = true;
    unit.returnDeadline = CClock::now() + std::chrono::duration_cast<CClock::duration>(
                                              std::chrono::duration<double>(seconds));
    // Moved for every new wait, so the first look follows a pause; this also defers the next look
    // for units already waiting.
    m_nextLook = CClock::now() + kLookEvery;
    unit.view->Progress().SetStep(EUpdateStep::Return);
    m_observer.OnStep(unit, EUpdateStep::Return);
}

// Checks the awaited gamepads that are back in update mode now, identified with shared
// access, side by side on links of their own (as their runs went): many gamepads back at once
// are checked in about the time of one. One that does not answer yet is asked again at the next
// look. Those whose wait ran out are not back.
void CGamepadFleet::LookForReturns() {
    if (m_bStopAsked) {  // waits begun after the stop end at once
        EndWaitsStopped();
        return;
    }
    const CClock::time_point now = CClock::now();
    if (!AnyAwaited() || now < m_nextLook) {
        return;
    }
    m_nextLook = now + kLookEvery;
    struct CProbe {
        CFleetUnit* unit;
        std::string path;
        DeviceInfo reported;
        bool answered = false;
    };
    std::vector<CProbe> probes;
    // Each update-mode interface is paired with each awaited unit that is the same gamepad, so one
    // unit can yield more than one probe.
    for (const CHidInterfaceInfo& gamepad : UpdateModeInterfaces(m_backend)) {
        for (const auto& unit : m_units) {
            if (unit->awaited && IsSameGamepad(unit->listing, gamepad)) {
                probes.push_back({unit.get(), gamepad.path, {}});
            }
        }
    }
    // probes is complete before any thread takes a reference into it; adding to it after this
    // point would leave those references dangling.
    std::vector<std::thread> threads;
    threads.reserve(probes.size());
    for (CProbe& probe : probes) {
        m_owner.StartWorker([&] {
            threads.emplace_back([this, &probe] {
                EGamepadOutcome why = EGamepadOutcome::Gone;
                probe.answered = ProbeGamepad(m_backend, probe.path, probe.reported, why);
            });
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const CProbe& probe : probes) {
        // awaited is checked again because an earlier probe of the same unit may have settled it.
        if (probe.answered && probe.unit->awaited) {
            Settle(*probe.unit, JudgeReturn(probe.reported, probe.unit->Image()));
        }
    }
    // Compared with now, taken before the probes; units settled above are no longer awaited, and a
    // default CReturnCheck records the rest as not back.
    for (size_t i = 0; i < m_units.size(); ++i) {
        if (m_units[i]->awaited && now >= m_units[i]->returnDeadline) {
            Settle(*m_units[i], CReturnCheck());
        }
    }
}

void CGamepadFleet::Settle(CFleetUnit& unit, const CReturnCheck& check) {
    unit.awaited = false;
    unit.returned = check;
    RecordReturn(unit.recorder.get(), check);
    // OtherVersion replaces the successful outcome and recounts, so the tally shows that the image
    // did not take.
    if (check.result == EReturn::OtherVersion) {
        unit.outcome = {EGamepadOutcome::OtherVersion};
        Count(unit);
    }
    m_observer.OnReturned(unit);
}

// A gamepad counts by its last outcome: cut short, then plugged in again and updated, it is
// updated. Left alone after its update here (its firmware is now as new), it stays updated.
void CGamepadFleet::Count(const CFleetUnit& unit) {
    const CGamepadOutcome& outcome = unit.Final();
    for (CGamepadTally& entry : m_tally) {
        if (IsSameGamepad(entry.listing, unit.listing)) {
            // Example: updated before and now left alone stays updated; cut short before and now
            // updated becomes updated.
            if (!(entry.outcome.Succeeded() && LeftAlone(outcome))) {
                entry.outcome = outcome;
            }
            entry.listing = unit.listing;
            return;
        }
    }
    m_tally.push_back({unit.listing, outcome});
}

void CGamepadFleet::DropSettled() {
    // Ended units that wait for nothing are destroyed with their sessions and views; no reference
    // to them may be kept past this call.
    std::erase_if(m_units, [](const auto& unit) { return unit->ended && !unit->awaited; });
}
