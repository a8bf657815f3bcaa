/*
 * Finds a hidraw node's USB device through udev and reads either its sysname or its serial
 * attribute. Both public lookups go through UsbDeviceValue, which finds the node by the file name
 * after the last '/' alone.
 */
#include "device/hidapi/UsbPort.h"

#include <libudev.h>

CUsbPortLookup::CUsbPortLookup() : m_context(udev_new()) {}

CUsbPortLookup::~CUsbPortLookup() {
    if (m_context != nullptr) {
        udev_unref(m_context);
    }
}

std::string CUsbPortLookup::PortOf(const std::string& nodePath) const {
    return UsbDeviceValue(nodePath, false);
}

std::string CUsbPortLookup::SerialOf(const std::string& nodePath) const {
    return UsbDeviceValue(nodePath, true);
}

std::string CUsbPortLookup::UsbDeviceValue(const std::string& nodePath, bool serial) const {
    const size_t slash = nodePath.rfind('/');
    // A path without '/' gives an empty result, as does a failed udev context.
    if (m_context == nullptr || slash == std::string::npos) {
        return {};
    }
    udev_device* node = udev_device_new_from_subsystem_sysname(m_context, "hidraw",
                                                               nodePath.substr(slash + 1).c_str());
    if (node == nullptr) {
        return {};
    }
    std::string value;
    // The parent belongs to the node and goes with it.
    if (udev_device* usb =
            udev_device_get_parent_with_subsystem_devtype(node, "usb", "usb_device")) {
        const char* text =
            serial ? udev_device_get_sysattr_value(usb, "serial") : udev_device_get_sysname(usb);
        value = text != nullptr ? text : "";
    }
    // Unreffing the node also frees the parent, so the text must already be copied into value.
    udev_device_unref(node);
    return value;
}
