/*
 * Finds the running executable's folder by reading the /proc/self/exe link and cutting it at the
 * last slash.
 */
#include "update/ProgramFolder.h"

#include <unistd.h>

#include <array>

std::string GetProgramFolder() {
    std::array<char, 4096> path{};
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) {
        return {};
    }
    const std::string full(path.data(), static_cast<size_t>(length));
    const size_t slash = full.rfind('/');
    return slash == std::string::npos ? std::string{} : full.substr(0, slash);
}
