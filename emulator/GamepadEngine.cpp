/*
 * Simulates a gamepad's boot loader on one worker thread: reports from the transport wait in an
 * inbox, are handled one at a time once the device is no longer busy, pass the fault rules and the
 * model, and their replies wait in an outbox until due. One mutex guards all state; the worker
 * takes it for each pass and hands it to the transport's Wait, and callers' Unplug and PlugIn are
 * queued as controls the worker runs at the start of a pass. Restarts and unplugs go through
 * LeaveBus, which drops everything queued, and come back through PlugInNow, which picks the
 * product ID from the mode.
 */
#include "emulator/GamepadEngine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "emulator/EmulatorFile.h"
#include "protocol/CommandFrame.h"

namespace {

// Numbered replies carry this in byte 0; unnumbered ones carry 0 there.
constexpr uint8_t kNumberedReportId = 2;
// The non-zero status that errorStatusFirst writes into its extra reply.
constexpr uint16_t kInjectedStatus = 0x00EE;

CBootIdentity IdentityFrom(const CEmulatorOptions& options) {
    return CBootIdentity{options.modelProductId, options.version, options.beta, options.revision};
}

// Whether `command` is the request at which the leaveAt fault takes the gamepad off the bus; Never
// matches no command.
bool LeavesAt(ELeavePoint point, uint16_t command) {
    switch (point) {
        case ELeavePoint::Identify:
            return command == CMD_GET_INFO;
        case ELeavePoint::Begin:
            return command == CMD_BEGIN;
        case ELeavePoint::Finish:
            return command == CMD_FINISH;
        case ELeavePoint::Restart:
            return command == CMD_RESTART;
        case ELeavePoint::Never:
            break;
    }
    return false;
}

}  // namespace

CGamepadEngine::CGamepadEngine(const CEmulatorOptions& options, CGamepadTransport& transport)
    : m_options(options),
      m_start(Clock::now()),
      m_model(options.flashSize, IdentityFrom(options)),
      m_transport(transport),
      m_faults(options.faults),
      m_replyClock(m_start, options.latencyMs, options.frameClock) {}

// Stop joins the worker; destroying a std::thread that is still joinable would end the program.
CGamepadEngine::~CGamepadEngine() {
    Stop();
}

bool CGamepadEngine::Start(std::string* error) {
    std::string ignored;
    // Callers may pass no error string; the reason then goes to a local and is dropped.
    std::string& reason = error ? *error : ignored;
    std::lock_guard lock(m_mutex);
    if (m_running) {
        reason = "the emulator runs already";
        return false;
    }
    // Re-based on every Start, so latency, frame timing and the busy time count from this run.
    m_start = Clock::now();
    m_replyClock = CReplyClock(m_start, m_options.latencyMs, m_options.frameClock);
    m_busyUntil = m_start;
    if (!m_options.logPath.empty() &&
        !m_log.Open(m_options.logPath, m_options.logTimes, m_start, reason)) {
        return false;
    }
    // The flash file is created and emptied now, so a bad path fails Start instead of the first
    // CMD_FINISH; WriteFlashOut fills it later.
    if (!m_options.flashOutPath.empty()) {
        std::FILE* file = OpenFileForWriting(m_options.flashOutPath);
        if (!file) {
            reason = "cannot create the flash file " + m_options.flashOutPath + ": " +
                     std::strerror(errno);
            return false;
        }
        std::fclose(file);
    }
    if (!m_transport.Open(reason) ||
        !m_transport.PlugIn(CEmulatorOptions::kUpdateModeProductId, reason)) {
        return false;
    }
    m_presence = EBusPresence::UpdateMode;
    m_log.Event(m_start, "plugged in as " + m_transport.Name());
    // m_running is set under the lock before the thread starts, and Loop takes the same lock, so
    // the worker only begins once Start has returned and released it.
    m_stopRequested = false;
    m_running = true;
    m_thread = std::thread([this] { Loop(); });
    return true;
}

void CGamepadEngine::Stop() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_running) {
            return;
        }
        // The lock is released before join because Loop needs it to see m_stopRequested; joining
        // while holding it would deadlock.
        m_stopRequested = true;
        m_transport.Wake();
    }
    m_thread.join();
    std::lock_guard lock(m_mutex);
    m_running = false;
    const Clock::time_point now = Clock::now();
    // With the worker gone, the bus is left, the flash file written once more and waiters woken,
    // so Unplug, PlugIn and WaitUntil calls blocked on the worker return.
    if (m_presence != EBusPresence::Away) {
        LeaveBus(now, "stopped");
    }
    WriteFlashOut();
    m_log.Close();
    m_changed.notify_all();
}

void CGamepadEngine::Unplug() {
    std::unique_lock lock(m_mutex);
    // Without a running worker the cable is pulled on the caller's thread at once.
    if (!m_running) {
        LeaveBus(Clock::now(), "unplugged");
        return;
    }
    // Each request takes a ticket from the running count asked; the caller waits until the worker
    // has run that many controls, or has stopped.
    m_controls.push_back(EControl::Unplug);
    const uint64_t ticket = ++m_controlsAsked;
    m_transport.Wake();
    m_changed.wait(lock, [&] { return m_controlsDone >= ticket || !m_running; });
}

bool CGamepadEngine::PlugIn() {
    std::unique_lock lock(m_mutex);
    if (!m_running) {
        return PlugInNow(Clock::now());
    }
    m_controls.push_back(EControl::PlugIn);
    const uint64_t ticket = ++m_controlsAsked;
    m_transport.Wake();
    m_changed.wait(lock, [&] { return m_controlsDone >= ticket || !m_running; });
    // Holds the result of the last control run; when several run in one pass, every waiter sees
    // that last one's result.
    return m_lastControlOk;
}

CEmulatorSnapshot CGamepadEngine::SnapshotLocked() const {
    CEmulatorSnapshot snapshot;
    snapshot.stats = m_stats;
    snapshot.session = m_model.Session();
    snapshot.version = m_model.Identity().version;
    snapshot.beta = m_model.Identity().beta;
    snapshot.presence = m_presence;
    // Zero means every received request has been handled and every queued reply sent or discarded.
    snapshot.pendingWork = m_inbox.size() + m_outbox.size();
    return snapshot;
}

CEmulatorSnapshot CGamepadEngine::Snapshot() const {
    std::lock_guard lock(m_mutex);
    return SnapshotLocked();
}

std::vector<uint8_t> CGamepadEngine::Flash() const {
    std::lock_guard lock(m_mutex);
    return m_model.Flash();
}

std::string CGamepadEngine::Location() const {
    std::lock_guard lock(m_mutex);
    return m_transport.Location();
}

std::string CGamepadEngine::LastError() const {
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

// `condition` runs with the engine's mutex held, after each pass of the worker, so it must not
// call this engine's accessors, which would lock the same std::mutex again.
bool CGamepadEngine::WaitUntil(const std::function<bool(const CEmulatorSnapshot&)>& condition,
                               std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return condition(SnapshotLocked()); });
}

// Each pass runs queued controls first, then timed work, then wakes WaitUntil callers before
// waiting for the next report or deadline.
void CGamepadEngine::Loop() {
    std::unique_lock lock(m_mutex);
    while (!m_stopRequested) {
        const Clock::time_point now = Clock::now();
        RunControls(now);
        Advance(now);
        m_changed.notify_all();
        WaitForWork(lock);
    }
}

void CGamepadEngine::WaitForWork(std::unique_lock<std::mutex>& lock) {
    // The wake time is the earliest of the scheduled replug, the next reply's due time, and the
    // end of the busy time when requests are waiting; with none of these it stays empty.
    std::optional<Clock::time_point> wake = m_replugAt;
    const auto earliest = [&wake](Clock::time_point t) { wake = wake ? std::min(*wake, t) : t; };
    if (!m_outbox.empty()) {
        earliest(m_outbox.front().due);
    }
    if (!m_inbox.empty()) {
        earliest(m_busyUntil);
    }
    // Reports arriving during the wait are stored with their arrival time and handled on the next
    // pass.
    m_transport.Wait(lock, wake,
                     [this](const uint8_t* data, size_t length, Clock::time_point arrival) {
                         m_inbox.push_back({arrival, std::vector<uint8_t>(data, data + length)});
                     });
}

// Controls run in the order asked; m_controlsDone rises after each so the matching caller's ticket
// is met.
void CGamepadEngine::RunControls(Clock::time_point now) {
    while (!m_controls.empty()) {
        const EControl control = m_controls.front();
        m_controls.pop_front();
        if (control == EControl::Unplug) {
            LeaveBus(now, "unplugged");
            m_lastControlOk = true;
        } else {
            m_lastControlOk = PlugInNow(now);
        }
        ++m_controlsDone;
    }
}

void CGamepadEngine::Advance(Clock::time_point now) {
    // The replug scheduled by Restart comes due here.
    if (m_replugAt && now >= *m_replugAt) {
        m_replugAt.reset();
        PlugInNow(now);
    }
    // A request that makes the device busy moves m_busyUntil past now, which ends this loop until
    // WaitForWork wakes at that time.
    while (!m_inbox.empty() && now >= m_busyUntil) {
        // What was due goes out first, as it would from the device before it takes the next
        // request.
        SendDue(now);
        const CReceived received = std::move(m_inbox.front());
        m_inbox.pop_front();
        // A request waiting behind a busy period counts as handled when it ends: arriving at 10 ms
        // with busy until 40 ms, it is handled at 40 ms and its reply timing starts there.
        HandleReport(received, std::max(received.arrival, m_busyUntil));
    }
    SendDue(now);
}

void CGamepadEngine::HandleReport(const CReceived& received, Clock::time_point handledAt) {
    // A lost request is gone before reportsReceived counts it or the model sees it.
    if (LoseRequest(received)) {
        return;
    }
    const uint8_t* data = received.report.data();
    const size_t length = received.report.size();
    ++m_stats.reportsReceived;
    CBootRequest request;
    std::string reason;
    // Reports that are not a frame are logged but get no reply and do not touch the model.
    if (!ParseBootRequest(data, length, request, reason)) {
        ++m_stats.reportsUnparsed;
        m_log.Received(received.arrival, data, length, "", reason + "; not answered");
        return;
    }
    ++m_stats.framesPerCommand[request.command];
    const std::string name = CommandName(request.command);
    std::string note;
    // In normal mode FaultFor is not consulted, so block counts and the silent fault do not move
    // there.
    const EFaultAction action = m_normalMode ? EFaultAction::Ignore : FaultFor(request, note);
    if (m_normalMode) {
        note = "normal mode; not answered";
    }
    if (action != EFaultAction::None) {
        m_log.Received(received.arrival, data, length, name, note);
        if (action == EFaultAction::Leave) {
            LeaveBus(received.arrival, "left the bus (fault)");
        }
        return;
    }
    // Only requests that pass every fault reach the model; its outcome gives the reply, the busy
    // time and whether to restart.
    const CBootOutcome outcome = m_model.Handle(request, m_options.faults.eraseMs);
    if (outcome.status != BOOT_OK) {
        ++m_stats.errors;
    }
    m_stats.blocksWritten += outcome.blockWritten ? 1 : 0;
    m_stats.blocksPastImage += outcome.blockPastImage ? 1 : 0;
    m_log.Received(received.arrival, data, length, name, outcome.refusal);

    // busyMs both delays this reply and holds back the next request: busy 30 ms from handledAt 40
    // ms makes both ready at 70 ms.
    const Clock::time_point readyAt = handledAt + std::chrono::milliseconds(outcome.busyMs);
    if (outcome.busyMs > 0) {
        m_busyUntil = readyAt;
    }
    // The flash file is rewritten after each CMD_FINISH, whatever status the model returned.
    if (request.command == CMD_FINISH) {
        WriteFlashOut();
    }
    Answer(request, outcome, readyAt);
}

// On a hit the report is parsed only to name its command in the log.
bool CGamepadEngine::LoseRequest(const CReceived& received) {
    if (!m_faults.LoseRequest()) {
        return false;
    }
    ++m_stats.requestsLost;
    CBootRequest request;
    std::string ignored;
    const uint8_t* data = received.report.data();
    const size_t length = received.report.size();
    const bool parsed = ParseBootRequest(data, length, request, ignored);
    m_log.Received(received.arrival, data, length, parsed ? CommandName(request.command) : "",
                   "lost on the way (fault); the gamepad never saw it");
    return true;
}

// Checks in a fixed order: silence ignores everything, a data block is counted and may trigger
// leaving or falling silent, then leaveAt, then noIdentify. m_blocksSeen is never reset, so once a
// threshold is passed each later data block triggers it again, after a replug too.
CGamepadEngine::EFaultAction CGamepadEngine::FaultFor(const CBootRequest& request,
                                                      std::string& note) {
    const CFaultOptions& faults = m_options.faults;
    if (m_silent) {
        note = "not answered: stopped answering (fault)";
        return EFaultAction::Ignore;
    }
    if (request.command == CMD_WRITE_DATA) {
        ++m_blocksSeen;
        // With leaveAfterBlocks 3, blocks one to three go on and the fourth leaves; this check
        // comes first, so leaving wins when both thresholds are passed at the same block.
        if (faults.leaveAfterBlocks >= 0 && m_blocksSeen > faults.leaveAfterBlocks) {
            note = "leaves the bus at this data block (fault)";
            return EFaultAction::Leave;
        }
        if (faults.silentAfterBlocks >= 0 && m_blocksSeen > faults.silentAfterBlocks) {
            m_silent = true;
            note = "not answered: stops answering at this data block (fault)";
            return EFaultAction::Ignore;
        }
    }
    if (LeavesAt(faults.leaveAt, request.command)) {
        note = "leaves the bus at this request (fault)";
        return EFaultAction::Leave;
    }
    if (request.command == CMD_GET_INFO && faults.noIdentify) {
        note = "not answered: identification (fault)";
        return EFaultAction::Ignore;
    }
    return EFaultAction::None;
}

// Extra replies share the real one's due time and are queued before it, so they go out first.
void CGamepadEngine::Answer(const CBootRequest& request, const CBootOutcome& outcome,
                            Clock::time_point readyAt) {
    const CFaultOptions& faults = m_options.faults;
    const EAfterSend after = outcome.restart ? EAfterSend::Restart : EAfterSend::Nothing;
    // A dropped answer to CMD_RESTART still queues an entry with no datagram that carries the
    // restart, so the gamepad restarts without replying.
    if (m_faults.DropAnswer()) {
        ++m_stats.answersDropped;
        m_log.Event(readyAt, "answer to " + CommandName(request.command) + " dropped (fault)");
        if (after == EAfterSend::Restart) {
            m_outbox.push_back({readyAt, {}, request.command, 0, "", after});
        }
        return;
    }
    const bool late = m_faults.LateReply();
    const uint32_t lateMs = late ? faults.lateMs : 0;
    m_stats.repliesLate += late ? 1 : 0;
    const Clock::time_point due = m_replyClock.DueTime(readyAt, m_faults.ExtraDelayMs() + lateMs);
    if (faults.wrongEchoFirst) {
        CReplyBody body = outcome.reply;
        // Flipping bit 7 of the command gives an echo that cannot match the request.
        WriteU16(body.data() + ReplyReport::kOffsetCommandEcho,
                 static_cast<uint16_t>(request.command ^ 0x80));
        Queue(due, body, request.command, "wrong echo", EAfterSend::Nothing);
    }
    if (faults.errorStatusFirst) {
        CReplyBody body = outcome.reply;
        WriteU16(body.data() + ReplyReport::kOffsetStatus, kInjectedStatus);
        Queue(due, body, request.command, "error status", EAfterSend::Nothing);
    }
    CReplyBody body = outcome.reply;
    std::string fault = late ? "late" : "";
    if (m_faults.CorruptReply()) {
        // XOR with 0xFF changes the marker whatever its value.
        body[ReplyReport::kOffsetMarker] ^= 0xFF;
        fault += late ? ", corrupt marker" : "corrupt marker";
    }
    // With duplicates on, the restart rides on the second copy, so both copies are sent before the
    // gamepad leaves the bus.
    Queue(due, body, request.command, fault, faults.duplicateReplies ? EAfterSend::Nothing : after);
    if (faults.duplicateReplies) {
        Queue(due, body, request.command, "duplicate", after);
    }
}

// Numbered style sends the whole body with report ID 2 in byte 0; unnumbered sends one byte less
// with 0 there. The status is read back from the body, so the log shows any injected status.
void CGamepadEngine::Queue(Clock::time_point due, const CReplyBody& body, uint16_t command,
                           const std::string& fault, EAfterSend after) {
    CPendingReply reply{due,   {},   command, ReadU16(body.data() + ReplyReport::kOffsetStatus),
                        fault, after};
    if (m_options.reportStyle == EReportStyle::Numbered) {
        reply.datagram.assign(body.begin(), body.end());
        reply.datagram[0] = kNumberedReportId;
    } else {
        reply.datagram.assign(body.begin(), body.end() - 1);
        reply.datagram[0] = 0;
    }
    m_outbox.push_back(std::move(reply));
}

void CGamepadEngine::SendDue(Clock::time_point now) {
    // Only the front entry is checked, so replies go out in the order queued and one due later
    // holds back those behind it.
    while (!m_outbox.empty() && m_outbox.front().due <= now) {
        const CPendingReply reply = std::move(m_outbox.front());
        m_outbox.pop_front();
        if (!reply.datagram.empty()) {
            m_transport.Send(reply.datagram.data(), reply.datagram.size());
            ++m_stats.repliesSent;
            m_log.Sent(now, reply.datagram.data(), reply.datagram.size(),
                       CommandName(reply.command), reply.status, reply.fault);
        }
        // Restart leaves the bus, which empties the outbox, so this loop ends after it.
        if (reply.after == EAfterSend::Restart) {
            Restart(now);
        }
    }
}

// LeaveBus clears m_replugAt, so the replug time must be set after it. restartInto decides the
// version the model keeps and whether the gamepad comes back with the normal-mode product ID.
void CGamepadEngine::Restart(Clock::time_point now) {
    LeaveBus(now, "restarting");
    m_model.Reset();
    if (m_options.restartInto == ERestartInto::UpdateModeOldVersion) {
        m_model.RevertVersion();
    }
    m_normalMode = m_options.restartInto == ERestartInto::NormalMode;
    m_replugAt = now + std::chrono::milliseconds(m_options.restartPauseMs);
}

void CGamepadEngine::LeaveBus(Clock::time_point now, const std::string& why) {
    m_transport.Unplug();
    m_presence = EBusPresence::Away;
    // Queued requests and replies are lost with the connection, and the busy time ends now so a
    // later replug does not wait on it.
    m_inbox.clear();
    m_outbox.clear();
    m_replugAt.reset();
    m_busyUntil = now;
    m_log.Event(now, why);
}

bool CGamepadEngine::PlugInNow(Clock::time_point now) {
    // Clearing the scheduled replug first lets a manual PlugIn cancel one from Restart; a gamepad
    // already present counts as success.
    m_replugAt.reset();
    if (m_presence != EBusPresence::Away) {
        return true;
    }
    const uint16_t productId =
        m_normalMode ? m_options.normalModeProductId : CEmulatorOptions::kUpdateModeProductId;
    std::string error;
    // On failure the gamepad stays away with no retry scheduled, and the reason goes to LastError.
    if (!m_transport.PlugIn(productId, error)) {
        m_lastError = error;
        m_log.Event(now, "cannot plug in: " + error);
        return false;
    }
    m_presence = m_normalMode ? EBusPresence::NormalMode : EBusPresence::UpdateMode;
    // Replugging ends the silent fault, though m_blocksSeen keeps its count.
    m_silent = false;
    m_log.Event(now, "plugged in as " + m_transport.Name());
    return true;
}

// Each call rewrites the whole file from the announced image, so it holds the latest one; failures
// are only recorded in m_lastError, and an opened file is closed even when writing failed.
void CGamepadEngine::WriteFlashOut() {
    if (m_options.flashOutPath.empty()) {
        return;
    }
    const std::vector<uint8_t> image = m_model.AnnouncedImage();
    std::FILE* file = OpenFileForWriting(m_options.flashOutPath);
    // Before any CMD_BEGIN the image is empty and its data() may be null, which fwrite must
    // not be given.
    const bool written =
        file && (image.empty() || std::fwrite(image.data(), 1, image.size(), file) == image.size());
    if ((file && std::fclose(file) != 0) || !written) {
        m_lastError = "cannot write the flash file " + m_options.flashOutPath;
    }
}
