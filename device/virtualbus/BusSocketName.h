#pragma once

#include <sys/un.h>

#include <cstdint>
#include <string>

// Names of the sockets on a virtual HID bus: "VVVV-PPPP-NAME.sock", vendor and product ID as
// four lowercase hex digits each, NAME any text without '/'.

// True when `fileName` (no directory part) names an interface; fills in its IDs.
bool ParseBusSocketName(const std::string& fileName, uint16_t& vendorId, uint16_t& productId);

// The file name under which an interface with these IDs appears. `name` must not hold '/'.
std::string FormatBusSocketName(uint16_t vendorId, uint16_t productId, const std::string& name);

// Fills `address` for the socket at `path`; false when the path does not fit a Unix socket
// address.
bool MakeUnixAddress(const std::string& path, sockaddr_un& address);
