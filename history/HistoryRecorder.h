#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "history/HistoryStore.h"
#include "protocol/DeviceInfo.h"
#include "update/TransferObserver.h"

// Writes a run's transfer into the update history: a "begin" line before the begin command
// goes to the gamepad (so that a run cut short by a crash or a pulled plug still leaves a
// record) and an "end" line with the same run id when the transfer ends. One recorder per
// update run at a time (per gamepad session); the store may be shared.
class CHistoryRecorder : public CTransferObserver {
public:
    // `frontEnd` names the program that runs the update ("kestrix-flash", "kestrix-update").
    // The store outlives the recorder.
    CHistoryRecorder(CHistoryStore& store, std::string frontEnd);

    void TransferBegins(const CTransferStart& start) override;
    void TransferEnds(ERunOutcome outcome, uint32_t bytesAcknowledged) override;

    // Adds to the last transfer what the gamepad said after its restart: the version it
    // reported, or, without one, that it did not come back in update mode to be asked. Once
    // per transfer: whoever checks first (the window's arrival handling, the command line's
    // wait) records it, later calls write nothing. Nothing before any transfer.
    void RecordVerified(const std::optional<DeviceInfo>& reported);

    // The id of the last transfer that began; empty before any.
    const std::string& LastRunId() const { return m_runId; }

private:
    CHistoryStore& m_store;
    std::string m_frontEnd;
    std::string m_runId;
    bool m_bVerifiedRecorded = false;
    std::chrono::steady_clock::time_point m_began;
};

// A new run id: 16 hexadecimal digits, random.
std::string NewRunId();
// The time now, UTC, ISO 8601 to the second ("2026-12-17T13:32:29Z").
std::string UtcTimeNow();
