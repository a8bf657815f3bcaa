#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "device/virtualbus/UniqueFd.h"

// The device's side of an interface on a virtual bus. It never blocks, so that one thread can
// drive it from a poll() loop: watch PollDescriptors(), then call Service(). Not thread-safe;
// one thread owns it.
class CVirtualBusDevice {
public:
    // Receives one output report (one datagram from any connection). A datagram longer than
    // kMaxReportLength arrives cut to that length.
    using ReportHandler = std::function<void(const uint8_t* data, size_t length)>;
    static constexpr size_t kMaxReportLength = 256;

    CVirtualBusDevice(std::string busDirectory, uint16_t vendorId, uint16_t productId,
                      std::string name);
    ~CVirtualBusDevice();
    CVirtualBusDevice(const CVirtualBusDevice&) = delete;
    CVirtualBusDevice& operator=(const CVirtualBusDevice&) = delete;

    // Changes the product ID under which the next PlugIn appears.
    void SetProductId(uint16_t productId) { m_productId = productId; }
    uint16_t ProductId() const { return m_productId; }
    // Where the device says it is plugged in and its serial, from the next PlugIn on (see
    // BusIdentityFileName). Neither may hold a line break.
    void SetIdentity(std::string location, std::string serial) {
        m_location = std::move(location);
        m_serial = std::move(serial);
    }

    // What PlugIn does when a device already listens under the interface's name: take the
    // name over (the other device's hosts no longer find it), or refuse. A socket left behind
    // by a device that has gone is replaced either way.
    enum class EWhenNameTaken { Replace, Refuse };

    // Binds and listens under a hidden name, then moves (Replace) or links (Refuse: link()
    // never replaces, so two devices cannot both take the name) the socket into place, so that
    // hosts never see a socket nobody listens on. False with a reason in `error` on failure.
    bool PlugIn(std::string* error = nullptr, EWhenNameTaken whenTaken = EWhenNameTaken::Replace);
    // Closes every connection and removes the socket. Harmless when not plugged in.
    void Unplug();
    bool IsPluggedIn() const { return m_listener.IsValid(); }
    // The full path of the socket while plugged in (or of the last one).
    const std::string& SocketPath() const { return m_socketPath; }

    // What to watch for readability: the listening socket and every connection.
    std::vector<pollfd> PollDescriptors() const;
    // Accepts waiting connections, hands every waiting output report to `onReport`, and forgets
    // connections that the host closed.
    void Service(const ReportHandler& onReport);
    // Sends one input report to every connection; a connection whose buffer is full, or whose
    // host has closed it, misses it (the latter is forgotten by Service once its reports are
    // read). Answers how many connections took it.
    int SendToAll(const uint8_t* data, size_t length);
    size_t ConnectionCount() const { return m_connections.size(); }

private:
    void AcceptWaiting();
    // Links the listening socket at `hiddenPath` to the interface's name.
    bool TakeName(const std::string& hiddenPath, std::string& reason) const;
    std::string IdentityPath() const;
    bool WriteIdentity(std::string& reason) const;

    std::string m_busDirectory;
    uint16_t m_vendorId;
    uint16_t m_productId;
    std::string m_name;
    std::string m_location;
    std::string m_serial;
    std::string m_socketPath;
    ino_t m_socketInode = 0;
    CUniqueFd m_listener;
    std::vector<CUniqueFd> m_connections;
};
