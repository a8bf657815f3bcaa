#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Reports waiting in one direction of the in-process link, in a ring of fixed size, so that
// moving a report never allocates. A report longer than `ReportSize` is kept cut to it.
template <size_t Capacity, size_t ReportSize>
class CReportRing {
public:
    using Clock = std::chrono::steady_clock;
    struct CSlot {
        std::array<uint8_t, ReportSize> data;
        size_t length = 0;
        Clock::time_point at;  // when it was put in
    };

    bool IsEmpty() const { return m_count == 0; }
    bool IsFull() const { return m_count == Capacity; }
    void Clear() { m_count = 0; }

    // False, and nothing kept, when the ring is full.
    bool Push(const uint8_t* data, size_t length, Clock::time_point at) {
        if (IsFull()) {
            return false;
        }
        CSlot& slot = m_slots[(m_head + m_count) % Capacity];
        slot.length = length < ReportSize ? length : ReportSize;
        std::memcpy(slot.data.data(), data, slot.length);
        slot.at = at;
        ++m_count;
        return true;
    }

    // The oldest report; the ring must not be empty.
    const CSlot& Front() const { return m_slots[m_head]; }
    void Pop() {
        m_head = (m_head + 1) % Capacity;
        --m_count;
    }

private:
    std::array<CSlot, Capacity> m_slots{};
    size_t m_head = 0;
    size_t m_count = 0;
};
