/*
 * Builds and parses the bus's file names and identity text. Socket names are formatted and parsed
 * here, and the identity and lock names are derived from a socket name by a leading dot and a
 * suffix. MakeUnixAddress checks that a path fits sun_path.
 */
#include "device/virtualbus/BusSocketName.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kSuffix[] = ".sock";
constexpr size_t kSuffixLength = sizeof kSuffix - 1;
// The shortest valid name is these ten characters plus ".sock", 15 in all, so an empty NAME still
// parses.
constexpr size_t kIdsLength = 10;  // "vvvv-pppp-"

bool ParseHexId(const std::string& text, size_t offset, uint16_t& value) {
    value = 0;
    for (size_t i = offset; i < offset + 4; ++i) {
        const char c = text[i];
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return false;
        }
        // One nibble is shifted in per digit: "12ab" gives 0x1, 0x12, 0x12a, then 0x12ab.
        value = static_cast<uint16_t>((value << 4) | digit);
    }
    return true;
}

}  // namespace

bool ParseBusSocketName(const std::string& fileName, uint16_t& vendorId, uint16_t& productId) {
    if (fileName.size() < kIdsLength + kSuffixLength ||
        fileName.compare(fileName.size() - kSuffixLength, kSuffixLength, kSuffix) != 0 ||
        fileName[4] != '-' || fileName[9] != '-' || fileName.find('/') != std::string::npos) {
        return false;
    }
    uint16_t vendor = 0;
    uint16_t product = 0;
    if (!ParseHexId(fileName, 0, vendor) || !ParseHexId(fileName, 5, product)) {
        return false;
    }
    vendorId = vendor;
    productId = product;
    return true;
}

std::string FormatBusSocketName(uint16_t vendorId, uint16_t productId, const std::string& name) {
    char ids[kIdsLength + 1];
    std::snprintf(ids, sizeof ids, "%04x-%04x-", unsigned{vendorId}, unsigned{productId});
    return ids + name + kSuffix;
}

bool MakeUnixAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // Room must be left for the terminating NUL, so a path exactly as long as sun_path is refused.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::string BusIdentityFileName(const std::string& socketFileName) {
    return "." + socketFileName + ".id";
}

std::string BusLockPath(const std::string& socketPath) {
    const size_t slash = socketPath.rfind('/');
    // The dot goes before the file name, not the directory: "/bus/a.sock" gives
    // "/bus/.a.sock.lock".
    return slash == std::string::npos
               ? "." + socketPath + ".lock"
               : socketPath.substr(0, slash + 1) + "." + socketPath.substr(slash + 1) + ".lock";
}

std::string FormatBusIdentity(const std::string& location, const std::string& serial) {
    return "location=" + location + "\nserial=" + serial + "\n";
}

void ParseBusIdentity(const std::string& text, std::string& location, std::string& serial) {
    for (size_t start = 0; start < text.size();) {
        // A last line without '\n' runs to the end of the text. A repeated key leaves its later
        // value, and an absent key leaves the output untouched.
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        if (line.starts_with("location=")) {
            location = line.substr(std::strlen("location="));
        } else if (line.starts_with("serial=")) {
            serial = line.substr(std::strlen("serial="));
        }
        start = end + 1;
    }
}
