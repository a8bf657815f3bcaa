#pragma once

#include <string>

#include "device/win32/HidHeaders.h"

// Where a HID interface's device is plugged in, as Windows tells it: the location paths of
// its USB device ("PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)"), which name the ports from
// the root and so stay the same while the gamepad restarts (under another product ID, as
// another device) or is plugged in again in the same port. When the system gives none, the
// USB device's location information ("Port_#0003.Hub_#0001"), then the container ID. `hidNode`
// is the devnode of the HID device that the interface belongs to. Empty when none is known.
std::string UsbLocationOf(DWORD hidNode);  // a DEVINST

// The interface's serial number string (HidD_GetSerialNumberString through an open that asks
// for no access rights); empty when it has none.
std::string HidSerialOf(const wchar_t* path);
