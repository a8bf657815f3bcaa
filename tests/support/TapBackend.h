#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "device/HidBackend.h"

// Passes everything to another backend and keeps a copy of every output report written, so
// that tests can see what went over the wire and in which order. Thread-safe.
class CTapBackend : public CHidBackend {
public:
    explicit CTapBackend(CHidBackend& inner);

    std::vector<std::vector<uint8_t>> Written() const;
    // The command codes written, in order.
    std::vector<uint16_t> Commands() const;
    // Whether any two exchanges overlapped: a report written while another thread was inside
    // a read on the same link.
    bool SawOverlap() const;

    std::vector<CHidInterfaceInfo> Enumerate() override { return m_inner.Enumerate(); }
    std::unique_ptr<CHidDevice> Open(const std::string& path, EHidOpenError* error) override;
    std::unique_ptr<CHidDevice> OpenFor(const std::string& path, EHidAccess access,
                                        EHidOpenError* error) override;
    std::unique_ptr<CHotplugMonitor> MonitorHotplug(const CNotifyWindow* window) override {
        return m_inner.MonitorHotplug(window);
    }

    struct Shared {
        mutable std::mutex mutex;
        std::vector<std::vector<uint8_t>> written;
        int readsInProgress = 0;
        bool overlap = false;
    };

private:
    CHidBackend& m_inner;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};
