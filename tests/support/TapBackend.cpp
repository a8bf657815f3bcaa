/*
 * Wraps each device opened through the inner backend in a recording device that shares one
 * mutex-guarded record with the backend. Writes append a copy of the report to that record, and
 * reads count themselves in and out around the inner call, so a write or read that starts while
 * another read is open marks an overlap.
 */
#include "TapBackend.h"

namespace {
class CTapDevice : public CHidDevice {
public:
    CTapDevice(std::unique_ptr<CHidDevice> inner, std::shared_ptr<CTapBackend::Shared> shared)
        : m_inner(std::move(inner)), m_shared(std::move(shared)) {}

    int Write(const uint8_t* data, size_t length) override {
        {
            std::lock_guard<std::mutex> lock(m_shared->mutex);
            m_shared->written.emplace_back(data, data + length);
            // The overlap flag only ever turns on; it never resets.
            m_shared->overlap = m_shared->overlap || m_shared->readsInProgress > 0;
        }
        return m_inner->Write(data, length);
    }

    int Read(uint8_t* buffer, size_t capacity, uint32_t timeoutMs) override {
        {
            std::lock_guard<std::mutex> lock(m_shared->mutex);
            m_shared->overlap = m_shared->overlap || m_shared->readsInProgress > 0;
            // Counted before the inner read so that a write from another thread during the wait
            // sees it.
            ++m_shared->readsInProgress;
        }
        const int n = m_inner->Read(buffer, capacity, timeoutMs);
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        --m_shared->readsInProgress;
        return n;
    }

private:
    std::unique_ptr<CHidDevice> m_inner;
    std::shared_ptr<CTapBackend::Shared> m_shared;
};
}  // namespace

CTapBackend::CTapBackend(CHidBackend& inner) : m_inner(inner) {}

std::unique_ptr<CHidDevice> CTapBackend::Open(const std::string& path, EHidOpenError* error) {
    std::unique_ptr<CHidDevice> device = m_inner.Open(path, error);
    if (!device) {
        return nullptr;
    }
    // Every wrapped device gets the same Shared, so reads and writes are counted across all
    // devices this backend opened.
    return std::make_unique<CTapDevice>(std::move(device), m_shared);
}

std::unique_ptr<CHidDevice> CTapBackend::OpenFor(const std::string& path, EHidAccess access,
                                                 EHidOpenError* error) {
    std::unique_ptr<CHidDevice> device = m_inner.OpenFor(path, access, error);
    if (!device) {
        return nullptr;
    }
    return std::make_unique<CTapDevice>(std::move(device), m_shared);
}

std::vector<std::vector<uint8_t>> CTapBackend::Written() const {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->written;
}

std::vector<uint16_t> CTapBackend::Commands() const {
    std::vector<uint16_t> commands;
    for (const auto& report : Written()) {
        // Little-endian command code from bytes 2 and 3; expects every written report to have at
        // least four bytes.
        commands.push_back(static_cast<uint16_t>(report[2] | (report[3] << 8)));
    }
    return commands;
}

bool CTapBackend::SawOverlap() const {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->overlap;
}
