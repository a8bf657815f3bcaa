#pragma once

#include <string>

#include "protocol/DeviceInfo.h"

// "<caption> (GamePad V1.23  rev 5)", or with " beta2" after the version, in the user's
// language's format.
std::string FormatDeviceTitle(const std::string& caption, const DeviceInfo& info);
