/*
 * Offers the virtual bus on every POSIX build: a path that exists and is a directory is handed to
 * MakeVirtualBusBackend, anything else returns null with one sentence in problem.
 */
#include <sys/stat.h>

#include "BusBackend.h"
#include "CliTexts.h"
#include "Formatting.h"
#include "device/virtualbus/VirtualBusBackend.h"

bool VirtualBusAvailable(std::string&) {
    return true;
}

std::unique_ptr<CHidBackend> MakeBusBackend(const std::string& directory, std::string& problem) {
    struct stat bus {};
    if (::stat(directory.c_str(), &bus) != 0) {
        problem = CliText(kCliBusMissing, {{"directory", Printable(directory)}});
        return nullptr;
    }
    // A path that exists but is a regular file lands here rather than in the missing case.
    if (!S_ISDIR(bus.st_mode)) {
        problem = CliText(kCliBusNotDirectory, {{"directory", Printable(directory)}});
        return nullptr;
    }
    return MakeVirtualBusBackend(directory);
}
