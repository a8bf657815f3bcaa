#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/HidBackend.h"
#include "emulator/GamepadTransport.h"
#include "emulator/InProcessHotplug.h"
#include "emulator/ReportRing.h"

// One host's open connection: the input reports waiting for it, as hidraw keeps them per
// reader. Guarded by the link's lock.
struct CInProcessConnection {
    static constexpr size_t kWaitingReports = 64;  // more, unread, and the newest are missed
    CReportRing<kWaitingReports, 64> inbox;
    bool closed = false;   // the gamepad left; Write and Read fail from now on
    bool claimed = false;  // opened with a claim (OpenFor), of the kind below
    EHidAccess access = EHidAccess::Shared;
};

// The wire between hosts in this process and the emulated gamepad's engine: output reports go
// to the engine's thread, input reports to every open connection, and arrivals and removals
// to every hot-plug registration. It behaves as the virtual bus does: the same report bytes,
// a full reader misses reports, a gamepad that leaves closes every connection. Thread-safe.
class CInProcessLink : public CGamepadTransport {
public:
    static constexpr size_t kMaxOutputReport = 256;  // longer reports arrive cut, as on the bus
    static constexpr size_t kWaitingRequests = 256;
    static constexpr uint32_t kWriteTimeoutMs = 2000;  // a gamepad that takes nothing

    CInProcessLink(uint16_t vendorId, std::string name, std::string location = {},
                   std::string serial = {});

    // The engine's side.
    bool Open(std::string& error) override;
    bool PlugIn(uint16_t productId, std::string& error) override;
    void Unplug() override;
    void Send(const uint8_t* data, size_t length) override;
    std::string Name() const override;
    std::string Location() const override;
    void Wait(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> until,
              const ReportSink& sink) override;
    void Wake() override;

    // The hosts' side. The gamepad while it is plugged in, else nothing.
    std::vector<CHidInterfaceInfo> Enumerate() const;
    // Null with NotFound when the gamepad is not at `path`. With `claim`, the connection claims
    // the gamepad as CHidBackend::OpenFor says: null with Busy when a claim excludes it.
    std::shared_ptr<CInProcessConnection> Connect(const std::string& path, EHidOpenError& error,
                                                  const EHidAccess* claim = nullptr);
    void Disconnect(const std::shared_ptr<CInProcessConnection>& connection);
    // As CHidDevice::Write and Read.
    int Write(CInProcessConnection& connection, const uint8_t* data, size_t length);
    int Read(CInProcessConnection& connection, uint8_t* buffer, size_t capacity,
             uint32_t timeoutMs);
    // A registration for arrivals and removals from now on; null when the system gives no
    // signal to wait on.
    std::shared_ptr<CHotplugQueue> Watch();
    // Feeds `queue` too, which other links may feed as well.
    void Watch(const std::shared_ptr<CHotplugQueue>& queue);

private:
    std::string NameLocked() const;
    void Announce(EHotplugEvent event);

    const uint16_t m_vendorId;
    const std::string m_name;
    const std::string m_location;
    const std::string m_serial;

    mutable std::mutex m_mutex;
    std::condition_variable m_toGamepad;  // a request came, or Wake
    std::condition_variable m_toHosts;    // a reply came, the gamepad left, or room for requests
    uint16_t m_productId = 0;
    bool m_pluggedIn = false;
    bool m_woken = false;
    CReportRing<kWaitingRequests, kMaxOutputReport> m_requests;
    std::vector<std::shared_ptr<CInProcessConnection>> m_connections;
    std::vector<std::weak_ptr<CHotplugQueue>> m_watchers;
};
