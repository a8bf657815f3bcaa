#pragma once

#include <memory>

#include "device/HidBackend.h"

// The backend for the HID devices of the system the program runs on: hidapi and udev on Linux
// (device/hidapi), SetupAPI and the HID class driver on Windows (device/win32).
std::unique_ptr<CHidBackend> MakeSystemHidBackend();
