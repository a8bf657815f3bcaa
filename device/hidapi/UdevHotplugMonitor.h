#pragma once

#include <memory>

#include "device/HidBackend.h"

struct udev;
struct udev_monitor;

// Arrival and removal of hidraw nodes as udev reports them. When no udev daemon runs (as in
// containers), the kernel's own uevents are watched instead.
class CUdevHotplugMonitor : public CHotplugMonitor {
public:
    // Null when no monitor can be set up.
    static std::unique_ptr<CUdevHotplugMonitor> Create();

    ~CUdevHotplugMonitor() override;
    CUdevHotplugMonitor(const CUdevHotplugMonitor&) = delete;
    CUdevHotplugMonitor& operator=(const CUdevHotplugMonitor&) = delete;

    CWaitable Waitable() const override { return {m_fd}; }
    bool NextEvent(EHotplugEvent& event) override;

private:
    CUdevHotplugMonitor(udev* context, udev_monitor* monitor, int fd)
        : m_context(context), m_monitor(monitor), m_fd(fd) {}

    udev* m_context;
    udev_monitor* m_monitor;
    int m_fd;
};
