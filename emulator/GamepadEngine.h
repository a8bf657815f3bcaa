#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "emulator/BootLoaderModel.h"
#include "emulator/EmulatorOptions.h"
#include "emulator/FaultInjector.h"
#include "emulator/GamepadTransport.h"
#include "emulator/ReplyClock.h"
#include "emulator/TranscriptLog.h"

enum class EBusPresence { Away, UpdateMode, NormalMode };

struct CEmulatorStats {
    uint64_t reportsReceived = 0;  // every output report, parsed or not
    uint64_t reportsUnparsed = 0;  // reports that were not a frame; never answered
    std::map<uint16_t, uint64_t> framesPerCommand;
    uint64_t repliesSent = 0;     // input reports sent, extra ones from faults included
    uint64_t answersDropped = 0;  // requests whose answer the drop fault swallowed
    uint64_t requestsLost = 0;    // output reports the lose fault kept from the gamepad
    uint64_t repliesLate = 0;     // replies the late fault held back
    uint64_t errors = 0;          // requests refused with a non-zero status
    uint64_t blocksWritten = 0;
    uint64_t blocksPastImage = 0;  // data blocks that reached past the announced image
};

struct CEmulatorSnapshot {
    CEmulatorStats stats;
    CBootSession session;
    uint16_t version = 0;
    uint16_t beta = 0;
    EBusPresence presence = EBusPresence::Away;
    size_t pendingWork = 0;  // requests not handled yet plus replies not sent yet
};

// One emulated gamepad in update mode, acting as its boot loader, with faults to inject, on
// whatever transport it is given (which must outlive it). It runs in a thread of its own;
// every accessor is thread-safe.
class CGamepadEngine {
public:
    CGamepadEngine(const CEmulatorOptions& options, CGamepadTransport& transport);
    ~CGamepadEngine();
    CGamepadEngine(const CGamepadEngine&) = delete;
    CGamepadEngine& operator=(const CGamepadEngine&) = delete;

    // Opens the log, plugs the gamepad in and starts its thread. False with a reason when it
    // cannot.
    bool Start(std::string* error = nullptr);
    // Leaves, ends the thread and writes the flash file. Harmless when not started.
    void Stop();

    // Pulls the cable: the gamepad leaves the bus until PlugIn, in the mode it was in.
    void Unplug();
    bool PlugIn();

    CEmulatorSnapshot Snapshot() const;
    std::vector<uint8_t> Flash() const;
    // The transport's Location() of the gamepad.
    std::string Location() const;
    // The last thing that went wrong after Start (a flash file that could not be written, a
    // socket that could not be put back); empty when nothing did.
    std::string LastError() const;

    // Waits until `condition` holds for the state, or `timeout` passes; answers whether it held.
    bool WaitUntil(const std::function<bool(const CEmulatorSnapshot&)>& condition,
                   std::chrono::milliseconds timeout) const;

private:
    using Clock = std::chrono::steady_clock;
    enum class EControl { Unplug, PlugIn };
    enum class EAfterSend { Nothing, Restart };
    enum class EFaultAction { None, Ignore, Leave };

    struct CReceived {
        Clock::time_point arrival;
        std::vector<uint8_t> report;
    };
    struct CPendingReply {
        Clock::time_point due;
        std::vector<uint8_t> datagram;  // empty: nothing to send, only the action
        uint16_t command = 0;
        uint16_t status = 0;
        std::string fault;
        EAfterSend after = EAfterSend::Nothing;
    };

    void Loop();
    void WaitForWork(std::unique_lock<std::mutex>& lock);
    void RunControls(Clock::time_point now);
    void Advance(Clock::time_point now);
    void HandleReport(const CReceived& received, Clock::time_point handledAt);
    EFaultAction FaultFor(const CBootRequest& request, std::string& note);
    bool LoseRequest(const CReceived& received);
    void Answer(const CBootRequest& request, const CBootOutcome& outcome,
                Clock::time_point readyAt);
    void Queue(Clock::time_point due, const CReplyBody& body, uint16_t command,
               const std::string& fault, EAfterSend after);
    void SendDue(Clock::time_point now);
    void Restart(Clock::time_point now);
    void LeaveBus(Clock::time_point now, const std::string& why);
    bool PlugInNow(Clock::time_point now);
    void WriteFlashOut();
    CEmulatorSnapshot SnapshotLocked() const;

    const CEmulatorOptions m_options;
    Clock::time_point m_start;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;

    CBootLoaderModel m_model;
    CGamepadTransport& m_transport;
    CFaultInjector m_faults;
    CReplyClock m_replyClock;
    CTranscriptLog m_log;
    CEmulatorStats m_stats;

    EBusPresence m_presence = EBusPresence::Away;
    bool m_normalMode = false;
    std::deque<CReceived> m_inbox;
    std::deque<CPendingReply> m_outbox;
    Clock::time_point m_busyUntil;
    std::optional<Clock::time_point> m_replugAt;
    int64_t m_blocksSeen = 0;
    bool m_silent = false;

    std::deque<EControl> m_controls;
    uint64_t m_controlsDone = 0;
    uint64_t m_controlsAsked = 0;
    bool m_lastControlOk = true;
    bool m_stopRequested = false;
    bool m_running = false;
    std::thread m_thread;
    std::string m_lastError;
};
