#include "emulator/GamepadEmulator.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "device/virtualbus/BusSocketName.h"
#include "protocol/CommandFrame.h"

namespace {

constexpr uint8_t kNumberedReportId = 2;
constexpr uint16_t kInjectedStatus = 0x00EE;

CBootIdentity IdentityFrom(const CEmulatorOptions& options) {
    return CBootIdentity{options.modelProductId, options.version, options.beta, options.revision};
}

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

CGamepadEmulator::CGamepadEmulator(const CEmulatorOptions& options)
    : m_options(options),
      m_start(Clock::now()),
      m_model(options.flashSize, IdentityFrom(options)),
      m_device(options.busDirectory, CEmulatorOptions::kVendorId,
               CEmulatorOptions::kUpdateModeProductId, options.name),
      m_faults(options.faults),
      m_replyClock(m_start, options.latencyMs, options.frameClock) {}

CGamepadEmulator::~CGamepadEmulator() {
    Stop();
}

bool CGamepadEmulator::Start(std::string* error) {
    std::string ignored;
    std::string& reason = error ? *error : ignored;
    std::lock_guard lock(m_mutex);
    if (m_running) {
        reason = "the emulator runs already";
        return false;
    }
    m_start = Clock::now();
    m_replyClock = CReplyClock(m_start, m_options.latencyMs, m_options.frameClock);
    m_busyUntil = m_start;
    if (!m_options.logPath.empty() &&
        !m_log.Open(m_options.logPath, m_options.logTimes, m_start, reason)) {
        return false;
    }
    if (!m_options.flashOutPath.empty()) {
        std::FILE* file = std::fopen(m_options.flashOutPath.c_str(), "we");
        if (!file) {
            reason = "cannot create the flash file " + m_options.flashOutPath + ": " +
                     std::strerror(errno);
            return false;
        }
        std::fclose(file);
    }
    m_wake.Reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!m_wake.IsValid()) {
        reason = std::string("cannot create an event descriptor: ") + std::strerror(errno);
        return false;
    }
    m_device.SetProductId(CEmulatorOptions::kUpdateModeProductId);
    if (!m_device.PlugIn(&reason)) {
        return false;
    }
    m_presence = EBusPresence::UpdateMode;
    m_log.Event(m_start, "plugged in as " + SocketName());
    m_stopRequested = false;
    m_running = true;
    m_thread = std::thread([this] { Loop(); });
    return true;
}

void CGamepadEmulator::Stop() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_running) {
            return;
        }
        m_stopRequested = true;
        const uint64_t one = 1;
        (void)!::write(m_wake.Get(), &one, sizeof one);
    }
    m_thread.join();
    std::lock_guard lock(m_mutex);
    m_running = false;
    const Clock::time_point now = Clock::now();
    if (m_presence != EBusPresence::Away) {
        LeaveBus(now, "stopped");
    }
    WriteFlashOut();
    m_log.Close();
    m_changed.notify_all();
}

void CGamepadEmulator::Unplug() {
    std::unique_lock lock(m_mutex);
    if (!m_running) {
        LeaveBus(Clock::now(), "unplugged");
        return;
    }
    m_controls.push_back(EControl::Unplug);
    const uint64_t ticket = ++m_controlsAsked;
    const uint64_t one = 1;
    (void)!::write(m_wake.Get(), &one, sizeof one);
    m_changed.wait(lock, [&] { return m_controlsDone >= ticket || !m_running; });
}

bool CGamepadEmulator::PlugIn() {
    std::unique_lock lock(m_mutex);
    if (!m_running) {
        return PlugInNow(Clock::now());
    }
    m_controls.push_back(EControl::PlugIn);
    const uint64_t ticket = ++m_controlsAsked;
    const uint64_t one = 1;
    (void)!::write(m_wake.Get(), &one, sizeof one);
    m_changed.wait(lock, [&] { return m_controlsDone >= ticket || !m_running; });
    return m_lastControlOk;
}

CEmulatorSnapshot CGamepadEmulator::SnapshotLocked() const {
    CEmulatorSnapshot snapshot;
    snapshot.stats = m_stats;
    snapshot.session = m_model.Session();
    snapshot.version = m_model.Identity().version;
    snapshot.beta = m_model.Identity().beta;
    snapshot.presence = m_presence;
    snapshot.pendingWork = m_inbox.size() + m_outbox.size();
    return snapshot;
}

CEmulatorSnapshot CGamepadEmulator::Snapshot() const {
    std::lock_guard lock(m_mutex);
    return SnapshotLocked();
}

std::vector<uint8_t> CGamepadEmulator::Flash() const {
    std::lock_guard lock(m_mutex);
    return m_model.Flash();
}

std::string CGamepadEmulator::SocketPath() const {
    std::lock_guard lock(m_mutex);
    return m_device.SocketPath();
}

std::string CGamepadEmulator::LastError() const {
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

bool CGamepadEmulator::WaitUntil(const std::function<bool(const CEmulatorSnapshot&)>& condition,
                                 std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return condition(SnapshotLocked()); });
}

void CGamepadEmulator::Loop() {
    std::unique_lock lock(m_mutex);
    while (!m_stopRequested) {
        const Clock::time_point now = Clock::now();
        RunControls(now);
        Advance(now);
        m_changed.notify_all();
        WaitForWork(lock);
    }
}

void CGamepadEmulator::WaitForWork(std::unique_lock<std::mutex>& lock) {
    std::optional<Clock::time_point> wake = m_replugAt;
    const auto earliest = [&wake](Clock::time_point t) { wake = wake ? std::min(*wake, t) : t; };
    if (!m_outbox.empty()) {
        earliest(m_outbox.front().due);
    }
    if (!m_inbox.empty()) {
        earliest(m_busyUntil);
    }
    std::vector<pollfd> descriptors = m_device.PollDescriptors();
    descriptors.push_back({m_wake.Get(), POLLIN, 0});
    timespec timeout{};
    if (wake) {
        const auto left = std::max(Clock::duration::zero(), *wake - Clock::now());
        const auto seconds = std::chrono::floor<std::chrono::seconds>(left);
        timeout.tv_sec = static_cast<time_t>(seconds.count());
        timeout.tv_nsec = static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
    }

    lock.unlock();
    // The descriptors stay open meanwhile: only this thread closes them, after relocking.
    const int ready =
        ::ppoll(descriptors.data(), descriptors.size(), wake ? &timeout : nullptr, nullptr);
    lock.lock();

    if (ready > 0 && (descriptors.back().revents & POLLIN) != 0) {
        uint64_t count;
        (void)!::read(m_wake.Get(), &count, sizeof count);
    }
    if (ready > 0) {
        m_device.Service([this](const uint8_t* data, size_t length) {
            m_inbox.push_back({Clock::now(), std::vector<uint8_t>(data, data + length)});
        });
    }
}

void CGamepadEmulator::RunControls(Clock::time_point now) {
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

void CGamepadEmulator::Advance(Clock::time_point now) {
    if (m_replugAt && now >= *m_replugAt) {
        m_replugAt.reset();
        PlugInNow(now);
    }
    while (!m_inbox.empty() && now >= m_busyUntil) {
        // What was due goes out first, as it would from the device before it takes the next
        // request.
        SendDue(now);
        const CReceived received = std::move(m_inbox.front());
        m_inbox.pop_front();
        HandleReport(received, std::max(received.arrival, m_busyUntil));
    }
    SendDue(now);
}

void CGamepadEmulator::HandleReport(const CReceived& received, Clock::time_point handledAt) {
    const uint8_t* data = received.report.data();
    const size_t length = received.report.size();
    ++m_stats.reportsReceived;
    CBootRequest request;
    std::string reason;
    if (!ParseBootRequest(data, length, request, reason)) {
        ++m_stats.reportsUnparsed;
        m_log.Received(received.arrival, data, length, "", reason + "; not answered");
        return;
    }
    ++m_stats.framesPerCommand[request.command];
    const std::string name = CommandName(request.command);
    std::string note;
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
    const CBootOutcome outcome = m_model.Handle(request, m_options.faults.eraseMs);
    if (outcome.status != BOOT_OK) {
        ++m_stats.errors;
    }
    m_stats.blocksWritten += outcome.blockWritten ? 1 : 0;
    m_stats.blocksPastImage += outcome.blockPastImage ? 1 : 0;
    m_log.Received(received.arrival, data, length, name, outcome.refusal);

    const Clock::time_point readyAt = handledAt + std::chrono::milliseconds(outcome.busyMs);
    if (outcome.busyMs > 0) {
        m_busyUntil = readyAt;
    }
    if (request.command == CMD_FINISH) {
        WriteFlashOut();
    }
    Answer(request, outcome, readyAt);
}

CGamepadEmulator::EFaultAction CGamepadEmulator::FaultFor(const CBootRequest& request,
                                                          std::string& note) {
    const CFaultOptions& faults = m_options.faults;
    if (m_silent) {
        note = "not answered: stopped answering (fault)";
        return EFaultAction::Ignore;
    }
    if (request.command == CMD_WRITE_DATA) {
        ++m_blocksSeen;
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

void CGamepadEmulator::Answer(const CBootRequest& request, const CBootOutcome& outcome,
                              Clock::time_point readyAt) {
    const CFaultOptions& faults = m_options.faults;
    const EAfterSend after = outcome.restart ? EAfterSend::Restart : EAfterSend::Nothing;
    if (m_faults.DropAnswer()) {
        ++m_stats.answersDropped;
        m_log.Event(readyAt, "answer to " + CommandName(request.command) + " dropped (fault)");
        if (after == EAfterSend::Restart) {
            m_outbox.push_back({readyAt, {}, request.command, 0, "", after});
        }
        return;
    }
    const Clock::time_point due = m_replyClock.DueTime(readyAt, m_faults.ExtraDelayMs());
    if (faults.wrongEchoFirst) {
        CReplyBody body = outcome.reply;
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
    std::string fault;
    if (m_faults.CorruptReply()) {
        body[ReplyReport::kOffsetMarker] ^= 0xFF;
        fault = "corrupt marker";
    }
    Queue(due, body, request.command, fault, faults.duplicateReplies ? EAfterSend::Nothing : after);
    if (faults.duplicateReplies) {
        Queue(due, body, request.command, "duplicate", after);
    }
}

void CGamepadEmulator::Queue(Clock::time_point due, const CReplyBody& body, uint16_t command,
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

void CGamepadEmulator::SendDue(Clock::time_point now) {
    while (!m_outbox.empty() && m_outbox.front().due <= now) {
        const CPendingReply reply = std::move(m_outbox.front());
        m_outbox.pop_front();
        if (!reply.datagram.empty()) {
            m_device.SendToAll(reply.datagram.data(), reply.datagram.size());
            ++m_stats.repliesSent;
            m_log.Sent(now, reply.datagram.data(), reply.datagram.size(),
                       CommandName(reply.command), reply.status, reply.fault);
        }
        if (reply.after == EAfterSend::Restart) {
            Restart(now);
        }
    }
}

void CGamepadEmulator::Restart(Clock::time_point now) {
    LeaveBus(now, "restarting");
    m_model.Reset();
    m_normalMode = m_options.restartInto == ERestartInto::NormalMode;
    m_replugAt = now + std::chrono::milliseconds(m_options.restartPauseMs);
}

void CGamepadEmulator::LeaveBus(Clock::time_point now, const std::string& why) {
    m_device.Unplug();
    m_presence = EBusPresence::Away;
    m_inbox.clear();
    m_outbox.clear();
    m_replugAt.reset();
    m_busyUntil = now;
    m_log.Event(now, why);
}

bool CGamepadEmulator::PlugInNow(Clock::time_point now) {
    m_replugAt.reset();
    if (m_presence != EBusPresence::Away) {
        return true;
    }
    m_device.SetProductId(m_normalMode ? m_options.normalModeProductId
                                       : CEmulatorOptions::kUpdateModeProductId);
    std::string error;
    if (!m_device.PlugIn(&error)) {
        m_lastError = error;
        m_log.Event(now, "cannot plug in: " + error);
        return false;
    }
    m_presence = m_normalMode ? EBusPresence::NormalMode : EBusPresence::UpdateMode;
    m_silent = false;
    m_log.Event(now, "plugged in as " + SocketName());
    return true;
}

std::string CGamepadEmulator::SocketName() const {
    const std::string& path = m_device.SocketPath();
    return path.substr(path.rfind('/') + 1);
}

void CGamepadEmulator::WriteFlashOut() {
    if (m_options.flashOutPath.empty()) {
        return;
    }
    const std::vector<uint8_t> image = m_model.AnnouncedImage();
    std::FILE* file = std::fopen(m_options.flashOutPath.c_str(), "we");
    // Before any CMD_BEGIN the image is empty and its data() may be null, which fwrite must
    // not be given.
    const bool written =
        file && (image.empty() || std::fwrite(image.data(), 1, image.size(), file) == image.size());
    if ((file && std::fclose(file) != 0) || !written) {
        m_lastError = "cannot write the flash file " + m_options.flashOutPath;
    }
}
