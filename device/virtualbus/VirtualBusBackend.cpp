#include "device/virtualbus/VirtualBusBackend.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "device/AdvisoryLock.h"
#include "device/virtualbus/BusSocketName.h"
#include "device/virtualbus/VirtualBusConnection.h"
#include "device/virtualbus/VirtualBusHotplug.h"

namespace {

constexpr time_t kSendTimeoutSeconds = 2;

// The most a bus file (a gamepad's identity) may hold; what follows is not read.
constexpr size_t kMaxBusFileLength = 512;

// Reads a small file of the bus as packages are read: never blocking on what is not a regular
// file (a FIFO without a writer would hold every enumeration), and no more than its bound.
// Empty when the file is missing or is not a regular file.
std::string ReadBusFile(const std::string& path) {
    CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat status {};
    if (!fd.IsValid() || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return {};
    }
    char buffer[kMaxBusFileLength];
    ssize_t length;
    do {
        length = ::pread(fd.Get(), buffer, sizeof buffer, 0);
    } while (length < 0 && errno == EINTR);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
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
                ParseBusIdentity(ReadBusFile(m_busDirectory + "/" + BusIdentityFileName(name)),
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
    const std::string lockPath = BusLockPath(path);
    // No claim, no device: whatever keeps the claim from being taken (another holder, a lock
    // file that this user cannot open) refuses the open with its reason.
    std::unique_ptr<CAdvisoryLock> claim = CAdvisoryLock::Take(lockPath, access, true, result);
    if (!claim) {
        return nullptr;
    }
    std::unique_ptr<CHidDevice> device = Open(path, &result);
    if (!device) {
        return nullptr;
    }
    return std::make_unique<CClaimedHidDevice>(std::move(device), std::move(claim));
}

std::unique_ptr<CHotplugMonitor> CVirtualBusBackend::MonitorHotplug(const CNotifyWindow*) {
    return CVirtualBusHotplugMonitor::Watch(m_busDirectory);
}

std::unique_ptr<CHidBackend> MakeVirtualBusBackend(const std::string& busDirectory) {
    return std::make_unique<CVirtualBusBackend>(busDirectory);
}
