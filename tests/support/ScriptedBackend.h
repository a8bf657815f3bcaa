#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/HidBackend.h"

// A backend that plays a script: it records every output report and answers each read from a
// queue of input reports, a time-out when the queue is empty. Input reports can be scripted to
// arrive after a given output report, as a gamepad's answers do. Deterministic counts of frames
// and reads, without sockets or timing. One interface, path "scripted:0".
class CScriptedBackend : public CHidBackend {
public:
    using Report = std::vector<uint8_t>;

    struct State {
        std::vector<Report> written;  // every output report, in order
        std::deque<Report> pending;   // input reports waiting to be read; empty = a time-out
        std::map<size_t, std::vector<Report>> afterWrite;  // released by output report n (1-based)
        int reads = 0;                                     // reads that waited (time-out > 0)
        int drains = 0;  // reads with time-out 0 (dropping waiting reports)
        bool present = true;
        int opens = 0;
    };

    CScriptedBackend() : m_state(std::make_shared<State>()) {}

    State& state() { return *m_state; }

    // `count` copies of an input report that arrive once output report `writeNumber` (1 = the
    // first) has been written. An empty report stands for a read that times out.
    void ReplyAfterWrite(size_t writeNumber, const Report& report, int count = 1);
    // An input report that is already waiting now.
    void QueueWaiting(const Report& report) { m_state->pending.push_back(report); }

    std::vector<CHidInterfaceInfo> Enumerate() override;
    std::unique_ptr<CHidDevice> Open(const std::string& path, EHidOpenError* error) override;
    std::unique_ptr<CHotplugMonitor> MonitorHotplug(const CNotifyWindow*) override {
        return nullptr;
    }

private:
    std::shared_ptr<State> m_state;
};

inline const CScriptedBackend::Report kTimeout{};

// A numbered (report ID 2) reply as the gamepad sends it: marker 5, `status`, `echo`.
CScriptedBackend::Report MakeReply(uint16_t echo, uint16_t status = 0, uint8_t lead = 2);
// A CMD_GET_INFO reply carrying a version word, product ID and revision.
CScriptedBackend::Report MakeInfoReply(uint32_t version, uint16_t productId, uint16_t revision);
// The command code of a recorded output report.
uint16_t CommandOf(const CScriptedBackend::Report& report);
