/*
 * Matches gamepads by serial, then location, then path, and an empty name matches no field.
 */
#include "device/GamepadIdentity.h"

bool CGamepadIdentity::IsNamedBy(const std::string& name) const {
    return !name.empty() && (name == path || name == location || name == serial);
}

bool IsSameGamepad(const CGamepadIdentity& a, const CGamepadIdentity& b) {
    if (!a.serial.empty() && !b.serial.empty()) {
        return a.serial == b.serial;
    }
    if (!a.location.empty() || !b.location.empty()) {
        return a.location == b.location;
    }
    // Two empty paths never match.
    return !a.path.empty() && a.path == b.path;
}
