#pragma once

#include <memory>
#include <string>

#include "device/HidBackend.h"

// HID interfaces on a virtual bus: a directory in which each interface is a listening
// SOCK_SEQPACKET socket named "VVVV-PPPP-NAME.sock". See docs/virtual-hid-bus.md.
class CVirtualBusBackend : public CHidBackend {
public:
    explicit CVirtualBusBackend(const std::string& busDirectory);

    const std::string& BusDirectory() const { return m_busDirectory; }

    // Sockets with an interface name, in the byte order of their names; the path is the full
    // path of the socket.
    std::vector<CHidInterfaceInfo> Enumerate() override;
    std::unique_ptr<CHidDevice> Open(const std::string& path,
                                     EHidOpenError* error = nullptr) override;
    std::unique_ptr<CHotplugMonitor> MonitorHotplug(const CNotifyWindow* window) override;

private:
    std::string m_busDirectory;
};

// The bus backend for the bus in `busDirectory`.
std::unique_ptr<CHidBackend> MakeVirtualBusBackend(const std::string& busDirectory);
