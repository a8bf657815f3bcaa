/*
 * Presents the emulated gamepad as a device on a virtual HID bus and puts the engine's thread to
 * sleep between events. Open must come first, because it creates the eventfd that Wake writes and
 * Wait watches alongside the device's sockets. Wait releases the engine's lock only for the ppoll
 * call. It then drains the eventfd and lets the device hand each received report to the sink,
 * stamped with the current time.
 */
#include "emulator/BusTransport.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

CBusTransport::CBusTransport(const std::string& busDirectory, uint16_t vendorId,
                             const std::string& name)
    : m_device(busDirectory, vendorId, 0, name) {}

bool CBusTransport::Open(std::string& error) {
    m_wake.Reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!m_wake.IsValid()) {
        error = std::string("cannot create an event descriptor: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool CBusTransport::PlugIn(uint16_t productId, std::string& error) {
    m_device.SetProductId(productId);
    // Another gamepad under the same name keeps its place; this one does not start.
    return m_device.PlugIn(&error, CVirtualBusDevice::EWhenNameTaken::Refuse);
}

void CBusTransport::Send(const uint8_t* data, size_t length) {
    m_device.SendToAll(data, length);
}

std::string CBusTransport::Name() const {
    const std::string& path = m_device.SocketPath();
    // With no '/', rfind gives npos and npos + 1 wraps to 0, so the whole path is returned.
    return path.substr(path.rfind('/') + 1);
}

void CBusTransport::Wait(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> until,
                         const ReportSink& sink) {
    std::vector<pollfd> descriptors = m_device.PollDescriptors();
    descriptors.push_back({m_wake.Get(), POLLIN, 0});
    timespec timeout{};
    if (until) {
        // A deadline already past clamps to zero, so ppoll only checks and returns. With 1.25 s
        // left, tv_sec is 1 and tv_nsec is 250000000.
        const auto left = std::max(Clock::duration::zero(), *until - Clock::now());
        const auto seconds = std::chrono::floor<std::chrono::seconds>(left);
        timeout.tv_sec = static_cast<time_t>(seconds.count());
        timeout.tv_nsec = static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
    }

    lock.unlock();
    // The descriptors stay open meanwhile: only the engine's thread closes them, after relocking.
    const int ready =
        ::ppoll(descriptors.data(), descriptors.size(), until ? &timeout : nullptr, nullptr);
    lock.lock();

    if (ready > 0 && (descriptors.back().revents & POLLIN) != 0) {
        // Reading the eventfd resets its count to zero. Any number of Wake calls since the last
        // wait therefore cost one wake-up, and the next ppoll sleeps again.
        uint64_t count;
        (void)!::read(m_wake.Get(), &count, sizeof count);
    }
    if (ready > 0) {
        m_device.Service(
            [&sink](const uint8_t* data, size_t length) { sink(data, length, Clock::now()); });
    }
}

void CBusTransport::Wake() {
    const uint64_t one = 1;
    (void)!::write(m_wake.Get(), &one, sizeof one);
}
