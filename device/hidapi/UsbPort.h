#pragma once

#include <string>

struct udev;

// Where a hidraw node's gamepad is plugged in, from udev: the sysname of the node's usb_device
// ancestor, which is the USB port path ("1-2.3": bus 1, port 2 of the root hub, port 3 of the
// hub behind it). The kernel names it after the ports alone, so it stays the same while the
// gamepad restarts or is plugged in again in the same port. One udev context serves one
// enumeration.
class CUsbPortLookup {
public:
    CUsbPortLookup();
    ~CUsbPortLookup();
    CUsbPortLookup(const CUsbPortLookup&) = delete;
    CUsbPortLookup& operator=(const CUsbPortLookup&) = delete;

    // The port path of the node at `nodePath` ("/dev/hidraw3"); empty when the node hangs from
    // no USB device (Bluetooth, uhid) or udev does not know it.
    std::string PortOf(const std::string& nodePath) const;
    // The usb_device's serial attribute; empty when it has none.
    std::string SerialOf(const std::string& nodePath) const;

private:
    std::string UsbDeviceValue(const std::string& nodePath, bool serial) const;

    udev* m_context;
};
