/*
 * Gives the Qt tests a hot-plug monitor fed through a non-blocking pipe, where Post writes one
 * byte per event and NextEvent reads one back, and a backend that finds nothing, counts its
 * Enumerate calls and keeps a pointer to the monitor it hands out.
 */
#include "TestBackends.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

CPipeHotplugMonitor::CPipeHotplugMonitor() {
    int fds[2];
    // O_NONBLOCK lets NextEvent return false on an empty pipe instead of blocking the loop that
    // drains it.
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    m_readFd = fds[0];
    m_writeFd = fds[1];
}

CPipeHotplugMonitor::~CPipeHotplugMonitor() {
    close(m_readFd);
    close(m_writeFd);
}

void CPipeHotplugMonitor::Post(EHotplugEvent event) {
    // Any event other than Arrival is written as 'r', so NextEvent reads it back as Removal.
    const char code = event == EHotplugEvent::Arrival ? 'a' : 'r';
    if (write(m_writeFd, &code, 1) != 1) {
        throw std::runtime_error("pipe write failed");
    }
}

bool CPipeHotplugMonitor::NextEvent(EHotplugEvent& event) {
    char code = 0;
    if (read(m_readFd, &code, 1) != 1) {
        return false;
    }
    event = code == 'a' ? EHotplugEvent::Arrival : EHotplugEvent::Removal;
    return true;
}

std::vector<CHidInterfaceInfo> CEmptyCountingBackend::Enumerate() {
    ++enumerations;
    return {};
}

std::unique_ptr<CHidDevice> CEmptyCountingBackend::Open(const std::string&, EHidOpenError* error) {
    if (error != nullptr) {
        *error = EHidOpenError::NotFound;
    }
    return nullptr;
}

std::unique_ptr<CHotplugMonitor> CEmptyCountingBackend::MonitorHotplug(const CNotifyWindow*) {
    auto created = std::make_unique<CPipeHotplugMonitor>();
    // The caller owns the monitor; this pointer is valid only while the caller keeps it alive.
    monitor = created.get();
    return created;
}
