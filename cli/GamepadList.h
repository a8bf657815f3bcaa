#pragma once

#include <string>
#include <vector>

#include "Outcome.h"
#include "device/Hid.h"
#include "device/HidBackend.h"
#include "protocol/DeviceInfo.h"

// What one gamepad in update mode said when asked who it is.
struct CGamepadEntry {
    std::string path;
    DeviceInfo info;
    COutcomeReport identification;  // succeeded, or why the gamepad was not identified
};

// The paths of the gamepads in update mode that `backend` lists now, in its order; only the
// one at `only` when that is not empty.
std::vector<std::string> UpdateModePaths(CHidBackend& backend, const std::string& only);
// Opens the gamepad at `path` on a link of its own and identifies it.
CGamepadEntry IdentifyAt(CHidBackend& backend, const std::string& path);
// Why a link that was meant to reach the gamepad at `path` did not identify it; searches
// again to tell a gamepad that left from one that stays silent.
COutcomeReport ExplainUnidentified(CHid& hid, const std::string& path);
