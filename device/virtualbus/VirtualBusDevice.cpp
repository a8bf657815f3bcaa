#include "device/virtualbus/VirtualBusDevice.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "device/virtualbus/BusSocketName.h"

namespace {

std::string ErrnoText(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// True when a device listens on the socket at `path`; false for a socket whose device has
// gone, or for anything else.
bool SomeoneListens(const std::string& path) {
    sockaddr_un address;
    CUniqueFd probe(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    return MakeUnixAddress(path, address) && probe.IsValid() &&
           ::connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

CVirtualBusDevice::CVirtualBusDevice(std::string busDirectory, uint16_t vendorId,
                                     uint16_t productId, std::string name)
    : m_busDirectory(std::move(busDirectory)),
      m_vendorId(vendorId),
      m_productId(productId),
      m_name(std::move(name)) {}

CVirtualBusDevice::~CVirtualBusDevice() {
    Unplug();
}

bool CVirtualBusDevice::PlugIn(std::string* error, EWhenNameTaken whenTaken) {
    std::string ignored;
    std::string& reason = error ? *error : ignored;
    Unplug();
    if (m_name.find('/') != std::string::npos) {
        reason = "the device name must not contain '/': " + m_name;
        return false;
    }
    struct stat directory;
    if (::stat(m_busDirectory.c_str(), &directory) != 0 || !S_ISDIR(directory.st_mode)) {
        reason = "the bus directory " + m_busDirectory + " does not exist";
        return false;
    }
    m_socketPath = m_busDirectory + "/" + FormatBusSocketName(m_vendorId, m_productId, m_name);
    char hidden[64];
    std::snprintf(hidden, sizeof hidden, "/.plug-%ld-%p.sock", static_cast<long>(::getpid()),
                  static_cast<const void*>(this));
    const std::string hiddenPath = m_busDirectory + hidden;
    sockaddr_un address;
    sockaddr_un finalAddress;
    if (!MakeUnixAddress(hiddenPath, address) || !MakeUnixAddress(m_socketPath, finalAddress)) {
        reason = "the bus path is too long for a Unix socket: " + m_socketPath;
        return false;
    }
    CUniqueFd listener(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!listener.IsValid()) {
        reason = ErrnoText("cannot create a socket for", m_socketPath);
        return false;
    }
    ::unlink(hiddenPath.c_str());
    if (::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        reason = ErrnoText("cannot bind", hiddenPath);
        return false;
    }
    if (::listen(listener.Get(), SOMAXCONN) < 0) {
        reason = ErrnoText("cannot listen on", hiddenPath);
        ::unlink(hiddenPath.c_str());
        return false;
    }
    // The identity is in place before the socket, so that no host sees the socket without it.
    if (whenTaken == EWhenNameTaken::Refuse && SomeoneListens(m_socketPath)) {
        reason = "another device is on the bus as " + m_socketPath;
        ::unlink(hiddenPath.c_str());
        return false;
    }
    // The claim's lock file too; one already there (an earlier device's) is kept as it is.
    const int lock = ::open(BusLockPath(m_socketPath).c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    if (lock >= 0) {
        ::close(lock);
    }
    if (!WriteIdentity(reason)) {
        ::unlink(hiddenPath.c_str());
        return false;
    }
    const bool placed = whenTaken == EWhenNameTaken::Refuse
                            ? TakeName(hiddenPath, reason)
                            : ::rename(hiddenPath.c_str(), m_socketPath.c_str()) == 0;
    if (!placed && whenTaken == EWhenNameTaken::Replace) {
        reason = ErrnoText("cannot put the socket in place at", m_socketPath);
    }
    ::unlink(hiddenPath.c_str());
    if (!placed) {
        return false;
    }
    struct stat status;
    m_socketInode = ::lstat(m_socketPath.c_str(), &status) == 0 ? status.st_ino : 0;
    m_listener = std::move(listener);
    return true;
}

bool CVirtualBusDevice::TakeName(const std::string& hiddenPath, std::string& reason) const {
    // link() never replaces what is there, so two devices cannot both take the name.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::link(hiddenPath.c_str(), m_socketPath.c_str()) == 0) {
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
        if (SomeoneListens(m_socketPath)) {
            reason = "another device is on the bus as " + m_socketPath;
            return false;
        }
        ::unlink(m_socketPath.c_str());  // left behind by a device that has gone
    }
    reason = ErrnoText("cannot put the socket in place at", m_socketPath);
    return false;
}

std::string CVirtualBusDevice::IdentityPath() const {
    return m_busDirectory + "/" +
           BusIdentityFileName(FormatBusSocketName(m_vendorId, m_productId, m_name));
}

bool CVirtualBusDevice::WriteIdentity(std::string& reason) const {
    const std::string path = IdentityPath();
    if (m_location.empty() && m_serial.empty()) {
        ::unlink(path.c_str());
        return true;
    }
    // Written aside and renamed, so that a host reads the whole file or the one before.
    const std::string aside = path + ".new";
    std::FILE* file = std::fopen(aside.c_str(), "we");
    const std::string text = FormatBusIdentity(m_location, m_serial);
    const bool written =
        file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if ((file != nullptr && std::fclose(file) != 0) || !written ||
        ::rename(aside.c_str(), path.c_str()) != 0) {
        reason = ErrnoText("cannot write", path);
        ::unlink(aside.c_str());
        return false;
    }
    return true;
}

void CVirtualBusDevice::Unplug() {
    if (!m_listener.IsValid()) {
        return;
    }
    // Another device may have taken the name since; its socket and identity stay.
    struct stat status;
    if (::lstat(m_socketPath.c_str(), &status) == 0 && status.st_ino == m_socketInode) {
        ::unlink(m_socketPath.c_str());
        ::unlink(IdentityPath().c_str());
        // A host that still holds a claim holds it on a connection that has just ended.
        ::unlink(BusLockPath(m_socketPath).c_str());
    }
    m_listener.Reset();
    m_connections.clear();
}

std::vector<pollfd> CVirtualBusDevice::PollDescriptors() const {
    std::vector<pollfd> descriptors;
    if (m_listener.IsValid()) {
        descriptors.push_back({m_listener.Get(), POLLIN, 0});
    }
    for (const CUniqueFd& connection : m_connections) {
        descriptors.push_back({connection.Get(), POLLIN, 0});
    }
    return descriptors;
}

void CVirtualBusDevice::AcceptWaiting() {
    if (!m_listener.IsValid()) {
        return;
    }
    for (;;) {
        const int fd = ::accept4(m_listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;
        }
        m_connections.emplace_back(fd);
    }
}

void CVirtualBusDevice::Service(const ReportHandler& onReport) {
    // Bounded per connection, so that a host that floods the bus cannot hold the device here.
    constexpr int kMaxReportsPerCall = 64;
    AcceptWaiting();
    uint8_t report[kMaxReportLength];
    int taken = 0;
    for (size_t i = 0; i < m_connections.size();) {
        const ssize_t received = ::recv(m_connections[i].Get(), report, sizeof report, 0);
        if (received > 0) {
            onReport(report, static_cast<size_t>(received));
            if (++taken == kMaxReportsPerCall) {
                taken = 0;
                ++i;
            }
            continue;
        }
        if (received < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (errno == EAGAIN) {
                taken = 0;
                ++i;
            }
            continue;
        }
        taken = 0;
        // End of file or a broken connection: the host is gone.
        m_connections.erase(m_connections.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

int CVirtualBusDevice::SendToAll(const uint8_t* data, size_t length) {
    // A host that has connected gets the report even if its connection was not served yet.
    AcceptWaiting();
    int taken = 0;
    for (size_t i = 0; i < m_connections.size();) {
        ssize_t sent;
        do {
            sent = ::send(m_connections[i].Get(), data, length, MSG_DONTWAIT | MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        // A connection that the host closed may still hold reports it wrote before closing
        // (the restart after a finish): Service reads them and then forgets the connection.
        if (sent >= 0) {
            ++taken;
        }
        ++i;
    }
    return taken;
}
