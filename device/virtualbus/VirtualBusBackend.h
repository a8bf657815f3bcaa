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
    // The claim is an flock on a lock file beside the interface's socket, ".NAME.lock" (the
    // bus lists sockets only): the gamepad on the other end needs to know nothing of it. A bus
    // directory where no lock file can be made gives opens without a claim.
    std::unique_ptr<CHidDevice> OpenFor(const std::string& path, EHidAccess access,
                                        EHidOpenError* error = nullptr) override;
    std::unique_ptr<CHotplugMonitor> MonitorHotplug(const CNotifyWindow* window) override;

private:
    std::string m_busDirectory;
};

// The bus backend for the bus in `busDirectory`.
std::unique_ptr<CHidBackend> MakeVirtualBusBackend(const std::string& busDirectory);
