/*
 * Opens connections and hot-plug registrations on the backend's one in-process link and wraps each
 * in a device or monitor that shares ownership of what it uses.
 */
#include "emulator/InProcessBackend.h"

std::unique_ptr<CHidDevice> CInProcessBackend::Open(const std::string& path, EHidOpenError* error) {
    // `ignored` gives Connect somewhere to write when the caller wants no reason, so Connect can
    // always take a reference.
    EHidOpenError ignored;
    EHidOpenError& result = error ? *error : ignored;
    std::shared_ptr<CInProcessConnection> connection = m_link->Connect(path, result);
    if (!connection) {
        return nullptr;
    }
    return std::make_unique<CInProcessDevice>(m_link, std::move(connection));
}

std::unique_ptr<CHidDevice> CInProcessBackend::OpenFor(const std::string& path, EHidAccess access,
                                                       EHidOpenError* error) {
    EHidOpenError ignored;
    EHidOpenError& result = error ? *error : ignored;
    // Passing the access makes the link check the claim against every other connection on it, and
    // record it.
    std::shared_ptr<CInProcessConnection> connection = m_link->Connect(path, result, &access);
    if (!connection) {
        return nullptr;
    }
    return std::make_unique<CInProcessDevice>(m_link, std::move(connection));
}

std::unique_ptr<CHotplugMonitor> CInProcessBackend::MonitorHotplug(const CNotifyWindow*) {
    // Null when the link could not make a signal to wait on; the window argument is not used.
    std::shared_ptr<CHotplugQueue> queue = m_link->Watch();
    if (!queue) {
        return nullptr;
    }
    return std::make_unique<CInProcessHotplugMonitor>(std::move(queue));
}
