#pragma once

#include <memory>
#include <string>

#include "device/HidBackend.h"

// An advisory lock (flock) on a file, held while the object lives. The kernel drops it when
// the last descriptor closes, so a process that ends in any way, kill -9 included, leaves no
// lock behind. POSIX only.
class CAdvisoryLock {
public:
    ~CAdvisoryLock();
    CAdvisoryLock(const CAdvisoryLock&) = delete;
    CAdvisoryLock& operator=(const CAdvisoryLock&) = delete;

    // Takes the lock on `path` without waiting: exclusive for EHidAccess::Exclusive, shared
    // otherwise. `create` makes the file when it is missing (a lock file beside the thing it
    // guards; never followed when it is a link, and locked read-only when this user may not
    // write it). Null with `error` Busy when another open file holds a lock that excludes this
    // one; null with the reason (NotFound, AccessDenied, Other) when the file cannot be opened.
    static std::unique_ptr<CAdvisoryLock> Take(const std::string& path, EHidAccess access,
                                               bool create, EHidOpenError& error);

private:
    explicit CAdvisoryLock(int fd) : m_fd(fd) {}
    int m_fd;
};

// A device opened under a claim: the claim lasts as long as the device.
class CClaimedHidDevice : public CHidDevice {
public:
    CClaimedHidDevice(std::unique_ptr<CHidDevice> device, std::unique_ptr<CAdvisoryLock> claim)
        : m_device(std::move(device)), m_claim(std::move(claim)) {}
    // The device is closed before the claim is let go.
    ~CClaimedHidDevice() override { m_device.reset(); }

    int Write(const uint8_t* data, size_t length) override { return m_device->Write(data, length); }
    int Read(uint8_t* buffer, size_t capacity, uint32_t timeoutMs) override {
        return m_device->Read(buffer, capacity, timeoutMs);
    }

private:
    std::unique_ptr<CHidDevice> m_device;
    std::unique_ptr<CAdvisoryLock> m_claim;
};
