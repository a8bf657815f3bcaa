#pragma once

#include <string>
#include <vector>

#include "device/HidBackend.h"
#include "fleet/GamepadOutcome.h"
#include "protocol/DeviceInfo.h"

// The gamepads in update mode that `backend` lists now, in its order.
std::vector<CHidInterfaceInfo> UpdateModeInterfaces(CHidBackend& backend);

// Opens the gamepad at `path` on a link of its own, with shared access, and asks it who it
// is. True (with `info` filled in) when it answered; otherwise `why` says why not.
bool ProbeGamepad(CHidBackend& backend, const std::string& path, DeviceInfo& info,
                  EGamepadOutcome& why);
