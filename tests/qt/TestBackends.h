#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "device/HidBackend.h"

// A hot-plug monitor fed through a pipe: each event written is one byte on it, so the
// descriptor stays readable exactly while events wait.
class CPipeHotplugMonitor : public CHotplugMonitor {
public:
    CPipeHotplugMonitor();
    ~CPipeHotplugMonitor() override;
    CPipeHotplugMonitor(const CPipeHotplugMonitor&) = delete;
    CPipeHotplugMonitor& operator=(const CPipeHotplugMonitor&) = delete;

    // Called by the test: makes `event` wait.
    void Post(EHotplugEvent event);

    CWaitable Waitable() const override { return {m_readFd}; }
    bool NextEvent(EHotplugEvent& event) override;

private:
    int m_readFd = -1;
    int m_writeFd = -1;
};

// A bus with no interfaces on it that counts its searches and hands out one pipe monitor.
class CEmptyCountingBackend : public CHidBackend {
public:
    int enumerations = 0;
    CPipeHotplugMonitor* monitor = nullptr;  // the monitor handed out, while the link holds it

    std::vector<CHidInterfaceInfo> Enumerate() override;
    std::unique_ptr<CHidDevice> Open(const std::string& path, EHidOpenError* error) override;
    std::unique_ptr<CHotplugMonitor> MonitorHotplug(const CNotifyWindow*) override;
};
