#pragma once

#include <memory>
#include <string>

#include "device/HidBackend.h"

// The virtual HID bus of --bus, where the platform has one (BusBackend_posix.cpp; Windows has
// none: BusBackend_win32.cpp).

// False when this platform has no virtual bus; `why` then says so in one sentence.
bool VirtualBusAvailable(std::string& why);
// The backend of the bus in `directory`; null with one sentence in `problem` when the
// directory cannot be a bus.
std::unique_ptr<CHidBackend> MakeBusBackend(const std::string& directory, std::string& problem);
