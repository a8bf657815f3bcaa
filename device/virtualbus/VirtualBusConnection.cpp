/*
 * Sends and receives reports over the connected sequenced-packet socket, one packet per report.
 * Writes retry on EINTR and suppress SIGPIPE. Reads wait with poll against a fixed deadline, then
 * take one packet without blocking.
 */
#include "device/virtualbus/VirtualBusConnection.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

int CVirtualBusConnection::Write(const uint8_t* data, size_t length) {
    ssize_t sent;
    do {
        sent = ::send(m_socket.Get(), data, length, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent < 0 ? -1 : static_cast<int>(sent);
}

int CVirtualBusConnection::Read(uint8_t* buffer, size_t capacity, uint32_t timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd entry{m_socket.Get(), POLLIN, 0};
    for (;;) {
        // The remaining time is recomputed after each interrupted poll and rounded up, so 0.4 ms
        // left still polls for 1 ms rather than 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const int waitMs = static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT_MAX));
        const int ready = ::poll(&entry, 1, waitMs);
        if (ready > 0) {
            break;
        }
        if (ready == 0) {
            return 0;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
    ssize_t received;
    do {
        received = ::recv(m_socket.Get(), buffer, capacity, MSG_DONTWAIT);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        // Readiness without a report (woken for nothing) counts as no report yet.
        return errno == EAGAIN ? 0 : -1;
    }
    // A zero-length read on a sequenced-packet socket is the device closing the connection.
    return received == 0 ? -1 : static_cast<int>(received);
}
