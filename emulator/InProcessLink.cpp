/*
 * Carries reports between hosts in this process and the emulated gamepad's engine under one mutex
 * with two condition variables. Host Writes queue output reports in a bounded ring that the engine
 * drains in Wait. The engine's Send copies each input report into every open connection's inbox,
 * and Read takes it from there. Unplug closes every connection and wakes every waiter, and PlugIn
 * and Unplug announce arrivals and removals to each live hot-plug queue.
 */
#include "emulator/InProcessLink.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kPathPrefix[] = "in-process:";

}  // namespace

CInProcessLink::CInProcessLink(uint16_t vendorId, std::string name, std::string location,
                               std::string serial)
    : m_vendorId(vendorId),
      m_name(std::move(name)),
      m_location(std::move(location)),
      m_serial(std::move(serial)) {}

// Waiting uses condition variables that already exist, so there is nothing to ready and this never
// fails.
bool CInProcessLink::Open(std::string&) {
    return true;
}

bool CInProcessLink::PlugIn(uint16_t productId, std::string&) {
    std::lock_guard lock(m_mutex);
    // The product ID is part of the name, so plugging in under another product ID moves the
    // gamepad to another path.
    m_productId = productId;
    m_pluggedIn = true;
    Announce(EHotplugEvent::Arrival);
    return true;
}

void CInProcessLink::Unplug() {
    std::lock_guard lock(m_mutex);
    if (!m_pluggedIn) {
        return;
    }
    m_pluggedIn = false;
    // Requests not yet handed to the engine are dropped. Connections are only marked closed and
    // forgotten: their devices still own them, so their later Reads and Writes see `closed`.
    m_requests.Clear();
    for (const auto& connection : m_connections) {
        connection->closed = true;
    }
    m_connections.clear();
    m_toHosts.notify_all();
    Announce(EHotplugEvent::Removal);
}

void CInProcessLink::Send(const uint8_t* data, size_t length) {
    std::lock_guard lock(m_mutex);
    // Every connection gets the same arrival time for this report.
    const Clock::time_point now = Clock::now();
    for (const auto& connection : m_connections) {
        connection->inbox.Push(data, length, now);
    }
    m_toHosts.notify_all();
}

std::string CInProcessLink::NameLocked() const {
    char ids[16];
    // For example, vendor 0x1234, product 0x0005 and name "pad" give "1234-0005-pad". The sixteen
    // bytes hold the eleven that two four-digit IDs, two dashes and the terminator take.
    std::snprintf(ids, sizeof ids, "%04x-%04x-", unsigned{m_vendorId}, unsigned{m_productId});
    return ids + m_name;
}

std::string CInProcessLink::Name() const {
    std::lock_guard lock(m_mutex);
    return NameLocked();
}

std::string CInProcessLink::Location() const {
    std::lock_guard lock(m_mutex);
    return kPathPrefix + NameLocked();
}

void CInProcessLink::Wait(std::unique_lock<std::mutex>& lock,
                          std::optional<Clock::time_point> until, const ReportSink& sink) {
    // The engine's lock is let go before sleeping, so the engine's other callers are not held
    // while the gamepad waits. It is taken again before the link's lock, the order in which both
    // are held below.
    lock.unlock();
    {
        std::unique_lock own(m_mutex);
        const auto ready = [this] { return m_woken || !m_requests.IsEmpty(); };
        if (until) {
            m_toGamepad.wait_until(own, *until, ready);
        } else {
            m_toGamepad.wait(own, ready);
        }
        // Reset so that one Wake ends one Wait, not every later one.
        m_woken = false;
    }
    lock.lock();
    // Reports that came while no lock was held are handed over too. The sink runs with both the
    // engine's lock and the link's lock held.
    std::lock_guard own(m_mutex);
    const bool hadRequests = !m_requests.IsEmpty();
    for (; !m_requests.IsEmpty(); m_requests.Pop()) {
        const auto& request = m_requests.Front();
        sink(request.data.data(), request.length, request.at);
    }
    if (hadRequests) {
        m_toHosts.notify_all();  // writers waiting for room
    }
}

void CInProcessLink::Wake() {
    std::lock_guard lock(m_mutex);
    m_woken = true;
    m_toGamepad.notify_one();
}

std::vector<CHidInterfaceInfo> CInProcessLink::Enumerate() const {
    std::lock_guard lock(m_mutex);
    if (!m_pluggedIn) {
        return {};
    }
    CHidInterfaceInfo info;
    // The same string Location returns, and the only one Connect accepts.
    info.path = kPathPrefix + NameLocked();
    info.vendorId = m_vendorId;
    info.productId = m_productId;
    info.location = m_location;
    info.serial = m_serial;
    return {info};
}

std::shared_ptr<CInProcessConnection> CInProcessLink::Connect(const std::string& path,
                                                              EHidOpenError& error,
                                                              const EHidAccess* claim) {
    std::lock_guard lock(m_mutex);
    // The path must match the current name, product ID included, so a path from before a change of
    // product ID gives NotFound.
    if (!m_pluggedIn || path != kPathPrefix + NameLocked()) {
        error = EHidOpenError::NotFound;
        return nullptr;
    }
    if (claim != nullptr) {
        // An exclusive claim excludes every other claim; shared claims exclude only it.
        const bool excluded =
            std::any_of(m_connections.begin(), m_connections.end(), [&](const auto& other) {
                return other->claimed &&
                       (*claim == EHidAccess::Exclusive || other->access == EHidAccess::Exclusive);
            });
        if (excluded) {
            error = EHidOpenError::Busy;
            return nullptr;
        }
    }
    error = EHidOpenError::None;
    auto connection = std::make_shared<CInProcessConnection>();
    connection->claimed = claim != nullptr;
    connection->access = claim != nullptr ? *claim : EHidAccess::Shared;
    m_connections.push_back(std::move(connection));
    return m_connections.back();
}

void CInProcessLink::Disconnect(const std::shared_ptr<CInProcessConnection>& connection) {
    std::lock_guard lock(m_mutex);
    // Does nothing when Unplug has already dropped the connection.
    std::erase(m_connections, connection);
}

int CInProcessLink::Write(CInProcessConnection& connection, const uint8_t* data, size_t length) {
    std::unique_lock lock(m_mutex);
    // As a socket's send time-out: a gamepad that stops taking reports does not hold the host.
    const bool room = m_toHosts.wait_for(lock, std::chrono::milliseconds(kWriteTimeoutMs),
                                         [&] { return connection.closed || !m_requests.IsFull(); });
    // Fails when the gamepad has left, even if there is room, or when the ring stayed full for the
    // whole time-out.
    if (connection.closed || !room) {
        return -1;
    }
    m_requests.Push(data, length, Clock::now());
    m_toGamepad.notify_one();
    return static_cast<int>(length);
}

int CInProcessLink::Read(CInProcessConnection& connection, uint8_t* buffer, size_t capacity,
                         uint32_t timeoutMs) {
    std::unique_lock lock(m_mutex);
    // A time-out of zero only checks what is already waiting.
    m_toHosts.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                       [&] { return connection.closed || !connection.inbox.IsEmpty(); });
    // Reports that came before the gamepad left are still read, as from a closed socket.
    if (connection.inbox.IsEmpty()) {
        // 0 means the time-out passed with nothing to read; -1 comes only once the inbox is empty
        // and the gamepad has left.
        return connection.closed ? -1 : 0;
    }
    const auto& report = connection.inbox.Front();
    // A report longer than the buffer is cut and the rest is lost. A 64-byte report read into 32
    // bytes returns 32, and the next Read starts at the next report.
    const size_t copied = std::min(capacity, report.length);
    std::memcpy(buffer, report.data.data(), copied);
    connection.inbox.Pop();
    return static_cast<int>(copied);
}

std::shared_ptr<CHotplugQueue> CInProcessLink::Watch() {
    auto queue = std::make_shared<CHotplugQueue>();
    // Null when the queue's signal could not be made; the link keeps only a weak pointer, so the
    // caller's copy keeps the registration alive.
    if (!queue->IsValid()) {
        return nullptr;
    }
    Watch(queue);
    return queue;
}

void CInProcessLink::Watch(const std::shared_ptr<CHotplugQueue>& queue) {
    std::lock_guard lock(m_mutex);
    m_watchers.push_back(queue);
}

void CInProcessLink::Announce(EHotplugEvent event) {
    // Called with the link's lock held. Registrations whose monitor is gone are pruned first, and
    // each Push takes the queue's own lock inside the link's lock.
    std::erase_if(m_watchers, [](const auto& watcher) { return watcher.expired(); });
    for (const auto& watcher : m_watchers) {
        if (const auto queue = watcher.lock()) {
            queue->Push(event);
        }
    }
}
