/*
 * Refuses --bus on Windows: both functions report the same not-offered sentence and give no
 * backend.
 */
#include "BusBackend.h"
#include "CliTexts.h"
#include "Formatting.h"

bool VirtualBusAvailable(std::string& why) {
    why = CliText(kCliBusNotOffered);
    return false;
}

std::unique_ptr<CHidBackend> MakeBusBackend(const std::string&, std::string& problem) {
    VirtualBusAvailable(problem);
    return nullptr;
}
