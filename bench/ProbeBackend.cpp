/*
 * Wraps another HID backend so that every opened device reports its writes and reads to the probe.
 * BeforeWrite reads the command of each outgoing report. The first CMD_WRITE_DATA starts the
 * transfer, marking the time and CPU clocks and turning allocation counting on. CMD_FINISH ends
 * it, taking the differences. AfterRead stamps the latest block with its reply time, and reports
 * after the end are ignored.
 */
#include "bench/ProbeBackend.h"

#include <sys/resource.h>

#include "bench/AllocationCounter.h"
#include "protocol/CommandFrame.h"

namespace {

// Room for the blocks of the largest image measured, so that recording one never allocates.
constexpr size_t kMaxRecordedBlocks = 1 << 16;

// Seconds and nanoseconds folded into one nanosecond count.
int64_t ClockNs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// User plus system time of the whole process, with getrusage's microseconds turned into
// nanoseconds.
int64_t ProcessCpuNs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ns = [](const timeval& t) {
        return int64_t{t.tv_sec} * 1'000'000'000 + int64_t{t.tv_usec} * 1000;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

// The device that Open hands out: each call goes to the real device, and the probe is told before
// each write and after each read.
class CProbeDevice : public CHidDevice {
public:
    CProbeDevice(std::unique_ptr<CHidDevice> inner, CProbeBackend& probe)
        : m_inner(std::move(inner)), m_probe(probe) {}

    int Write(const uint8_t* data, size_t length) override {
        m_probe.BeforeWrite(data, length);
        return m_inner->Write(data, length);
    }

    int Read(uint8_t* buffer, size_t capacity, uint32_t timeoutMs) override {
        const int received = m_inner->Read(buffer, capacity, timeoutMs);
        m_probe.AfterRead(received);
        return received;
    }

private:
    std::unique_ptr<CHidDevice> m_inner;
    CProbeBackend& m_probe;
};

}  // namespace

CProbeBackend::CProbeBackend(CHidBackend& inner) : m_inner(inner) {
    // Reserving up front stops push_back in BeforeWrite from reallocating while counting is on, so
    // the probe's own recording stays out of the counts.
    m_probe.blocks.reserve(kMaxRecordedBlocks);
}

void CProbeBackend::WatchWindowThread(pthread_t windowThread) {
    // Without a clock for that thread, ReadCpu gives 0 for the window, and windowCpuNs stays 0.
    m_bWindowClock = pthread_getcpuclockid(windowThread, &m_windowClock) == 0;
}

std::unique_ptr<CHidDevice> CProbeBackend::Open(const std::string& path, EHidOpenError* error) {
    std::unique_ptr<CHidDevice> device = m_inner.Open(path, error);
    if (!device) {
        return nullptr;
    }
    return std::make_unique<CProbeDevice>(std::move(device), *this);
}

CProbeBackend::CCpuMarks CProbeBackend::ReadCpu() const {
    return {ClockNs(CLOCK_THREAD_CPUTIME_ID), m_bWindowClock ? ClockNs(m_windowClock) : 0,
            ProcessCpuNs()};
}

void CProbeBackend::BeforeWrite(const uint8_t* data, size_t length) {
    // The report: ID, then the frame with its command at offset 1.
    if (m_probe.ended || length < 1 + CommandFrame::kOffsetCommand + 2) {
        return;
    }
    const uint16_t command = ReadU16(data + 1 + CommandFrame::kOffsetCommand);
    const auto now = CTransferProbe::Clock::now();
    if (command == CMD_WRITE_DATA) {
        if (!m_probe.started) {
            m_probe.started = true;
            m_probe.firstBlock = now;
            m_startCpu = ReadCpu();
            // Counts restart at zero on the first block, with the sending thread marked as the
            // worker group.
            ResetAllocationCounts();
            MarkAllocationGroup(EAllocationGroup::Worker);
            SetAllocationCounting(true);
        }
        // Past kMaxRecordedBlocks, blocks still count in dataWrites but are no longer timed.
        if (m_probe.blocks.size() < kMaxRecordedBlocks) {
            m_probe.blocks.push_back({now, {}, CountedAllocations(EAllocationGroup::Worker)});
        }
        ++m_probe.dataWrites;
    } else if (command == CMD_FINISH && m_probe.started) {
        SetAllocationCounting(false);
        MarkAllocationGroup(EAllocationGroup::None);
        const CCpuMarks end = ReadCpu();
        m_probe.finish = now;
        m_probe.workerCpuNs = end.worker - m_startCpu.worker;
        m_probe.windowCpuNs = end.window - m_startCpu.window;
        m_probe.processCpuNs = end.process - m_startCpu.process;
        m_probe.workerAllocations = CountedAllocations(EAllocationGroup::Worker);
        m_probe.windowAllocations = CountedAllocations(EAllocationGroup::Window);
        m_probe.ended = true;
    }
}

void CProbeBackend::AfterRead(int received) {
    // Only successful reads during the transfer count. Each overwrites the stamp, so the last
    // reply before the next request is kept.
    if (received > 0 && m_probe.started && !m_probe.ended && !m_probe.blocks.empty()) {
        m_probe.blocks.back().replyRead = CTransferProbe::Clock::now();
    }
}
