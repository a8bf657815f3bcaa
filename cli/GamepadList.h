#pragma once

#include <string>
#include <vector>

#include "Outcome.h"
#include "device/Hid.h"
#include "device/HidBackend.h"
#include "fleet/GamepadProbe.h"
#include "protocol/DeviceInfo.h"

// What one gamepad in update mode said when asked who it is.
struct CGamepadEntry {
    std::string path;
    std::string location;  // empty when the system does not tell
    std::string serial;    // empty when the gamepad has none
    DeviceInfo info;
    COutcomeReport identification;  // succeeded, or why the gamepad was not identified
};

// The gamepads of `present` that `name` names: its path, its location or its serial, exactly.
// Every one of them when `name` is empty. More than one for a name means it is ambiguous.
std::vector<CHidInterfaceInfo> NamedBy(const std::vector<CHidInterfaceInfo>& present,
                                       const std::string& name);
// Why `name` (given to --device) fits more than one of `named`, in one sentence.
std::string AmbiguityText(const std::string& name, const std::vector<CHidInterfaceInfo>& named);

// The paths of the gamepads in update mode that `backend` lists now, in its order; only those
// that `only` names (NamedBy) when it is not empty.
std::vector<std::string> UpdateModePaths(CHidBackend& backend, const std::string& only);
// Opens the gamepad at `path` on a link of its own and identifies it.
CGamepadEntry IdentifyAt(CHidBackend& backend, const std::string& path);
// The same for a listed interface, whose location and serial go with the entry.
CGamepadEntry IdentifyAt(CHidBackend& backend, const CHidInterfaceInfo& gamepad);
// Why a link that was meant to reach the gamepad at `path` did not identify it; searches
// again to tell a gamepad that left from one that stays silent.
COutcomeReport ExplainUnidentified(CHid& hid, const std::string& path);
// The same for the gamepad at `path`, of which `why` was found.
COutcomeReport ExplainUnidentified(EGamepadOutcome why, const std::string& path);
