#pragma once

#include <pthread.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/HidBackend.h"

// What the probe saw of one transfer: from the first data block written to the finishing
// request written, which spans one request and reply per block.
struct CTransferProbe {
    using Clock = std::chrono::steady_clock;

    bool started = false;
    bool ended = false;
    Clock::time_point firstBlock;
    Clock::time_point finish;
    uint64_t dataWrites = 0;   // blocks sent, repeats included
    int64_t workerCpuNs = 0;   // the thread that sent the blocks
    int64_t windowCpuNs = 0;   // the window thread, when its clock was given
    int64_t processCpuNs = 0;  // every thread of the process, the emulator's included
    uint64_t workerAllocations = 0;
    uint64_t windowAllocations = 0;
    // Each data block sent: when it was written and when the last reply before the next
    // request was read (the epoch when none was).
    struct CBlockTimes {
        Clock::time_point written;
        Clock::time_point replyRead;
        uint64_t workerAllocations = 0;  // counted on the sending thread before it was written
    };
    std::vector<CBlockTimes> blocks;

    double Seconds() const { return std::chrono::duration<double>(finish - firstBlock).count(); }
};

// A backend that hands everything to another one and watches the reports going through, on
// the thread that sends them. It turns allocation counting on for that thread and the window
// thread for the span of the transfer. One transfer per probe.
class CProbeBackend : public CHidBackend {
public:
    explicit CProbeBackend(CHidBackend& inner);

    // The window thread, whose CPU time is read as well.
    void WatchWindowThread(pthread_t windowThread);

    std::vector<CHidInterfaceInfo> Enumerate() override { return m_inner.Enumerate(); }
    std::unique_ptr<CHidDevice> Open(const std::string& path, EHidOpenError* error) override;
    std::unique_ptr<CHotplugMonitor> MonitorHotplug(const CNotifyWindow* window) override {
        return m_inner.MonitorHotplug(window);
    }
    std::unique_ptr<CHotplugMonitor> MonitorHotplugWithoutWindow() override {
        return m_inner.MonitorHotplugWithoutWindow();
    }

    // Read only once the transfer has ended (or the run is over).
    const CTransferProbe& Probe() const { return m_probe; }

    void BeforeWrite(const uint8_t* data, size_t length);
    void AfterRead(int received);

private:
    struct CCpuMarks {
        int64_t worker = 0;
        int64_t window = 0;
        int64_t process = 0;
    };
    CCpuMarks ReadCpu() const;

    CHidBackend& m_inner;
    bool m_bWindowClock = false;
    clockid_t m_windowClock{};
    CTransferProbe m_probe;
    CCpuMarks m_startCpu;
};
