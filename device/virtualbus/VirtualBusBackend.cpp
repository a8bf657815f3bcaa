#include "device/virtualbus/VirtualBusBackend.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "device/AdvisoryLock.h"
#include "device/virtualbus/BusSocketName.h"
#include "device/virtualbus/VirtualBusConnection.h"
#include "device/virtualbus/VirtualBusHotplug.h"

namespace {

constexpr time_t kSendTimeoutSeconds = 2;

std::string ReadSmallFile(const std::string& path) {
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "re")) {
        char buffer[512];
        const size_t length = std::fread(buffer, 1, sizeof buffer, file);
        text.assign(buffer, length);
        std::fclose(file);
    }
    return text;
}

bool IsSocket(const std::string& path, unsigned char type) {
    if (type != DT_UNKNOWN) {
        return type == DT_SOCK;
    }
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

EHidOpenError OpenErrorFromErrno(int error) {
    switch (error) {
        case ECONNREFUSED:
        case ENOENT:
        case ENOTDIR:
            return EHidOpenError::NotFound;
        case EACCES:
        case EPERM:
            return EHidOpenError::AccessDenied;
        default:
            return EHidOpenError::Other;
    }
}

}  // namespace

CVirtualBusBackend::CVirtualBusBackend(const std::string& busDirectory)
    : m_busDirectory(busDirectory) {}

std::vector<CHidInterfaceInfo> CVirtualBusBackend::Enumerate() {
    std::vector<std::pair<std::string, CHidInterfaceInfo>> found;
    if (DIR* directory = ::opendir(m_busDirectory.c_str())) {
        while (const dirent* entry = ::readdir(directory)) {
            CHidInterfaceInfo info;
            const std::string name = entry->d_name;
            const std::string path = m_busDirectory + "/" + name;
            if (ParseBusSocketName(name, info.vendorId, info.productId) &&
                IsSocket(path, entry->d_type)) {
                info.path = path;
                ParseBusIdentity(ReadSmallFile(m_busDirectory + "/" + BusIdentityFileName(name)),
                                 info.location, info.serial);
                found.emplace_back(name, std::move(info));
            }
        }
        ::closedir(directory);
    }
    // std::string compares as unsigned bytes, which is the order the contract promises.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CHidInterfaceInfo> interfaces;
    interfaces.reserve(found.size());
    for (auto& entry : found) {
        interfaces.push_back(std::move(entry.second));
    }
    return interfaces;
}

std::unique_ptr<CHidDevice> CVirtualBusBackend::Open(const std::string& path,
                                                     EHidOpenError* error) {
    EHidOpenError ignored;
    EHidOpenError& result = error ? *error : ignored;
    sockaddr_un address;
    if (!MakeUnixAddress(path, address)) {
        result = EHidOpenError::NotFound;
        return nullptr;
    }
    CUniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!socket.IsValid()) {
        result = EHidOpenError::Other;
        return nullptr;
    }
    // A device that stops taking connections or reports must not hold the host for ever.
    const timeval sendTimeout{kSendTimeoutSeconds, 0};
    ::setsockopt(socket.Get(), SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    int connected;
    do {
        connected =
            ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (connected < 0 && errno == EINTR);
    if (connected < 0) {
        result = OpenErrorFromErrno(errno);
        return nullptr;
    }
    result = EHidOpenError::None;
    return std::make_unique<CVirtualBusConnection>(std::move(socket));
}

std::unique_ptr<CHidDevice> CVirtualBusBackend::OpenFor(const std::string& path, EHidAccess access,
                                                        EHidOpenError* error) {
    EHidOpenError ignored;
    EHidOpenError& result = error ? *error : ignored;
    const size_t slash = path.rfind('/');
    const std::string lockPath = slash == std::string::npos ? "." + path + ".lock"
                                                            : path.substr(0, slash + 1) + "." +
                                                                  path.substr(slash + 1) + ".lock";
    std::unique_ptr<CAdvisoryLock> claim = CAdvisoryLock::Take(lockPath, access, true, result);
    if (!claim && result == EHidOpenError::Busy) {
        return nullptr;
    }
    std::unique_ptr<CHidDevice> device = Open(path, &result);
    if (!device || !claim) {
        return device;
    }
    return std::make_unique<CClaimedHidDevice>(std::move(device), std::move(claim));
}

std::unique_ptr<CHotplugMonitor> CVirtualBusBackend::MonitorHotplug(const CNotifyWindow*) {
    return CVirtualBusHotplugMonitor::Watch(m_busDirectory);
}

std::unique_ptr<CHidBackend> MakeVirtualBusBackend(const std::string& busDirectory) {
    return std::make_unique<CVirtualBusBackend>(busDirectory);
}
