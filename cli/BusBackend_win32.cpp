#include "BusBackend.h"

bool VirtualBusAvailable(std::string& why) {
    why = "--bus is not available on Windows: the virtual HID bus needs Unix sockets.";
    return false;
}

std::unique_ptr<CHidBackend> MakeBusBackend(const std::string&, std::string& problem) {
    VirtualBusAvailable(problem);
    return nullptr;
}
