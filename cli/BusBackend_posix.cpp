#include <sys/stat.h>

#include "BusBackend.h"
#include "Formatting.h"
#include "device/virtualbus/VirtualBusBackend.h"

bool VirtualBusAvailable(std::string&) {
    return true;
}

std::unique_ptr<CHidBackend> MakeBusBackend(const std::string& directory, std::string& problem) {
    struct stat bus {};
    if (::stat(directory.c_str(), &bus) != 0) {
        problem = "the bus directory " + Printable(directory) +
                  " does not exist; start the emulated gamepad with --bus on it first.";
        return nullptr;
    }
    if (!S_ISDIR(bus.st_mode)) {
        problem = Printable(directory) +
                  " is not a directory; --bus takes the directory of a virtual HID bus.";
        return nullptr;
    }
    return MakeVirtualBusBackend(directory);
}
