/*
 * Turns inotify notices on a bus directory into a queue of arrival and removal events. Watch opens
 * a non-blocking watch, and NextEvent hands out queued events one at a time. When the queue is
 * empty, NextEvent refills it through ReadEvents, which parses every record of one read and keeps
 * only names that ParseBusSocketName accepts.
 */
#include "device/virtualbus/VirtualBusHotplug.h"

#include <sys/inotify.h>

#include <cerrno>
#include <cstring>

#include "device/virtualbus/BusSocketName.h"

std::unique_ptr<CVirtualBusHotplugMonitor> CVirtualBusHotplugMonitor::Watch(
    const std::string& busDirectory) {
    CUniqueFd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify.IsValid()) {
        return nullptr;
    }
    // Moves count along with creates and deletes, since a socket can be renamed into or out of the
    // directory. IN_ONLYDIR makes the watch fail on anything but a directory.
    constexpr uint32_t kMask = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR;
    if (::inotify_add_watch(inotify.Get(), busDirectory.c_str(), kMask) < 0) {
        return nullptr;
    }
    return std::unique_ptr<CVirtualBusHotplugMonitor>(
        new CVirtualBusHotplugMonitor(std::move(inotify)));
}

bool CVirtualBusHotplugMonitor::NextEvent(EHotplugEvent& event) {
    // One read may hold only records that are passed over, so it reads again until something is
    // queued or the non-blocking read finds nothing.
    while (m_events.empty()) {
        if (!ReadEvents()) {
            return false;
        }
    }
    event = m_events.front();
    m_events.pop_front();
    return true;
}

bool CVirtualBusHotplugMonitor::ReadEvents() {
    alignas(inotify_event) char buffer[4096];
    ssize_t length;
    do {
        length = ::read(m_inotify.Get(), buffer, sizeof buffer);
    } while (length < 0 && errno == EINTR);
    if (length <= 0) {
        return false;
    }
    for (ssize_t offset = 0; offset < length;) {
        inotify_event header;
        std::memcpy(&header, buffer + offset, sizeof header);
        const char* name = buffer + offset + sizeof header;
        // Each record is the header followed by `len` bytes of name padded with nulls, and strnlen
        // trims the padding. For example, a one-letter name padded to 16 puts the next record at
        // offset + sizeof header + 16.
        offset += static_cast<ssize_t>(sizeof header + header.len);
        uint16_t vendorId = 0;
        uint16_t productId = 0;
        // A zero `len` is an event on the watched directory itself, which carries no name.
        if (header.len == 0 || (header.mask & IN_ISDIR) != 0 ||
            !ParseBusSocketName(std::string(name, ::strnlen(name, header.len)), vendorId,
                                productId)) {
            continue;
        }
        if ((header.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
            m_events.push_back(EHotplugEvent::Arrival);
        } else if ((header.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
            m_events.push_back(EHotplugEvent::Removal);
        }
    }
    return true;
}
