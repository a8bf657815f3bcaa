#pragma once

#include <string>
#include <utility>

#include "device/HidBackend.h"

// Which gamepad a listing, a link or a history record names, as far as anyone can tell: its
// USB serial number, where it is plugged in, and the interface's path. Each may be empty: a
// gamepad without a serial, a backend that cannot tell the port, an old record.
struct CGamepadIdentity {
    std::string serial;
    std::string location;
    std::string path;

    CGamepadIdentity() = default;
    CGamepadIdentity(std::string serialNumber, std::string port, std::string interfacePath)
        : serial(std::move(serialNumber)),
          location(std::move(port)),
          path(std::move(interfacePath)) {}
    // A listing is the identity of the gamepad it lists (implicit, so that every lookup over
    // listings uses the one rule below).
    CGamepadIdentity(const CHidInterfaceInfo& listed)
        : CGamepadIdentity(listed.serial, listed.location, listed.path) {}

    // True when `name` (as --device takes it) names this gamepad: its path, location or serial,
    // exactly. An empty name names none.
    bool IsNamedBy(const std::string& name) const;
};

// The one rule for "is this the same gamepad": both serials known, the same serial, whatever
// the port (another serial rules the port out); otherwise, both locations known, the same
// location; otherwise, when neither knows its location, the same path. A serial known on one
// side only says nothing; a location known on one side only is another place.
bool IsSameGamepad(const CGamepadIdentity& a, const CGamepadIdentity& b);
