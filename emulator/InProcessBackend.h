#pragma once

#include <memory>

#include "device/HidBackend.h"
#include "emulator/InProcessLink.h"

// The device link's backend for an emulated gamepad in this process: no bus, no sockets, no
// system device, so it works wherever threads do (Windows under Wine included). It lists the
// gamepad while it is plugged in, under the vendor and product ID of its mode.
class CInProcessBackend : public CHidBackend {
public:
    explicit CInProcessBackend(std::shared_ptr<CInProcessLink> link) : m_link(std::move(link)) {}

    std::vector<CHidInterfaceInfo> Enumerate() override { return m_link->Enumerate(); }
    std::unique_ptr<CHidDevice> Open(const std::string& path,
                                     EHidOpenError* error = nullptr) override;
    // Claims are kept by the gamepad's link, for every backend on it in this process.
    std::unique_ptr<CHidDevice> OpenFor(const std::string& path, EHidAccess access,
                                        EHidOpenError* error = nullptr) override;
    // A registration whose waitable (a pipe on POSIX, an event on Windows) fires while
    // arrivals or removals wait; the window is not needed.
    std::unique_ptr<CHotplugMonitor> MonitorHotplug(const CNotifyWindow* window) override;

private:
    std::shared_ptr<CInProcessLink> m_link;
};

// One open connection to the in-process gamepad. It keeps the link alive, so it may outlive
// the gamepad; it fails (-1) once the gamepad has left.
class CInProcessDevice : public CHidDevice {
public:
    CInProcessDevice(std::shared_ptr<CInProcessLink> link,
                     std::shared_ptr<CInProcessConnection> connection)
        : m_link(std::move(link)), m_connection(std::move(connection)) {}
    ~CInProcessDevice() override { m_link->Disconnect(m_connection); }
    CInProcessDevice(const CInProcessDevice&) = delete;
    CInProcessDevice& operator=(const CInProcessDevice&) = delete;

    int Write(const uint8_t* data, size_t length) override {
        return m_link->Write(*m_connection, data, length);
    }
    int Read(uint8_t* buffer, size_t capacity, uint32_t timeoutMs) override {
        return m_link->Read(*m_connection, buffer, capacity, timeoutMs);
    }

private:
    std::shared_ptr<CInProcessLink> m_link;
    std::shared_ptr<CInProcessConnection> m_connection;
};
