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

// The lock file beside an interface's socket ".VVVV-PPPP-NAME.sock.lock", on which hosts take
// their claim (CAdvisoryLock). The device makes it when it plugs in, readable by all, so that
// every user who may open the socket may take the claim, as with a hidraw node, and removes it
// with its socket.
std::string BusLockPath(const std::string& socketPath);

// Where an interface is plugged in and its serial travel in a file beside its socket,
// ".VVVV-PPPP-NAME.sock.id" (hidden, so the bus's listing passes over it), of the lines
// "location=TEXT" and "serial=TEXT". The device writes it before its socket appears and
// removes it after its socket has gone; without it both are empty.
std::string BusIdentityFileName(const std::string& socketFileName);
std::string FormatBusIdentity(const std::string& location, const std::string& serial);
// Reads what FormatBusIdentity wrote; unknown lines are passed over.
void ParseBusIdentity(const std::string& text, std::string& location, std::string& serial);
