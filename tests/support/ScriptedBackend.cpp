/*
 * The backend and every device it opens share one State through a shared_ptr. Writes are logged
 * there, and a write's number can release scripted replies into the pending queue that reads take
 * from. Clearing `present` makes Enumerate empty, Open fail, and Read and Write on open devices
 * return -1. An empty report stands for a time-out.
 */
#include "ScriptedBackend.h"

#include <algorithm>
#include <cstring>

namespace {
class CScriptedDevice : public CHidDevice {
public:
    explicit CScriptedDevice(std::shared_ptr<CScriptedBackend::State> state)
        : m_state(std::move(state)) {}

    int Write(const uint8_t* data, size_t length) override {
        if (!m_state->present) {
            return -1;
        }
        // After the push, written.size() is the 1-based number of this write, so replies set for
        // write 3 are released on the third write, behind anything already pending.
        m_state->written.emplace_back(data, data + length);
        auto released = m_state->afterWrite.find(m_state->written.size());
        if (released != m_state->afterWrite.end()) {
            m_state->pending.insert(m_state->pending.end(), released->second.begin(),
                                    released->second.end());
        }
        return static_cast<int>(length);
    }

    int Read(uint8_t* buffer, size_t capacity, uint32_t timeoutMs) override {
        (timeoutMs == 0 ? m_state->drains : m_state->reads)++;
        if (!m_state->present) {
            return -1;
        }
        // A scripted time-out belongs to a read that waits, not to a drain.
        if (m_state->pending.empty() || (timeoutMs == 0 && m_state->pending.front().empty())) {
            return 0;
        }
        const CScriptedBackend::Report report = m_state->pending.front();
        m_state->pending.pop_front();
        if (report.empty()) {
            return 0;
        }
        // A report longer than `capacity` is cut to fit, and the rest is dropped.
        const size_t n = std::min(capacity, report.size());
        std::memcpy(buffer, report.data(), n);
        return static_cast<int>(n);
    }

private:
    std::shared_ptr<CScriptedBackend::State> m_state;
};
}  // namespace

// Appends `count` copies to that write's queue, so repeated calls add up.
void CScriptedBackend::ReplyAfterWrite(size_t writeNumber, const Report& report, int count) {
    auto& queue = m_state->afterWrite[writeNumber];
    queue.insert(queue.end(), static_cast<size_t>(count), report);
}

std::vector<CHidInterfaceInfo> CScriptedBackend::Enumerate() {
    if (!m_state->present) {
        return {};
    }
    // Only one interface is listed, and only while the device is present.
    return {{"scripted:0", 0x6E3B, 0x1A5C, {}, {}}};
}

// Any other path, or an absent device, gives NotFound. Each success counts in `opens`.
std::unique_ptr<CHidDevice> CScriptedBackend::Open(const std::string& path, EHidOpenError* error) {
    if (!m_state->present || path != "scripted:0") {
        if (error) {
            *error = EHidOpenError::NotFound;
        }
        return nullptr;
    }
    ++m_state->opens;
    return std::make_unique<CScriptedDevice>(m_state);
}

// Builds a 64-byte report: the lead byte, then 5, then status and echo as little-endian 16-bit
// values, with zeros after.
CScriptedBackend::Report MakeReply(uint16_t echo, uint16_t status, uint8_t lead) {
    CScriptedBackend::Report r(64, 0);
    r[0] = lead;
    r[1] = 5;
    r[2] = static_cast<uint8_t>(status);
    r[3] = static_cast<uint8_t>(status >> 8);
    r[4] = static_cast<uint8_t>(echo);
    r[5] = static_cast<uint8_t>(echo >> 8);
    return r;
}

// Version goes little-endian into bytes 18 to 20, so only its low 24 bits are kept. Product ID and
// revision go into bytes 22–23 and 26–27.
CScriptedBackend::Report MakeInfoReply(uint32_t version, uint16_t productId, uint16_t revision) {
    CScriptedBackend::Report r = MakeReply(0x21);
    r[18] = static_cast<uint8_t>(version);
    r[19] = static_cast<uint8_t>(version >> 8);
    r[20] = static_cast<uint8_t>(version >> 16);
    r[22] = static_cast<uint8_t>(productId);
    r[23] = static_cast<uint8_t>(productId >> 8);
    r[26] = static_cast<uint8_t>(revision);
    r[27] = static_cast<uint8_t>(revision >> 8);
    return r;
}

// Reads bytes 2 and 3 of a report as a little-endian 16-bit value.
uint16_t CommandOf(const CScriptedBackend::Report& report) {
    return static_cast<uint16_t>(report[2] | (report[3] << 8));
}
