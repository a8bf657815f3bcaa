#pragma once

#include <memory>

#include "device/HidBackend.h"

// The system's own HID interfaces: hidraw and udev on Linux (device/hidapi/), SetupAPI and
// HID on Windows (device/win32/). Each system backend library defines it once.
std::unique_ptr<CHidBackend> MakeSystemHidBackend();
