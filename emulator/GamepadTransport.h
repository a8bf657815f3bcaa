#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

// What carries the emulated gamepad's reports to and from the hosts: the virtual HID bus
// (another process) or an in-process link (the same process, any platform). The engine calls
// every operation on its own thread with its lock held, except Wake, which any thread may call.
class CGamepadTransport {
public:
    using Clock = std::chrono::steady_clock;
    // One output report from a host, and when it reached the gamepad.
    using ReportSink =
        std::function<void(const uint8_t* data, size_t length, Clock::time_point arrival)>;

    virtual ~CGamepadTransport() = default;

    // Readies waiting and waking; called once by the engine's Start before plugging in. False
    // with a reason when it cannot.
    virtual bool Open(std::string& error) = 0;
    // Puts the gamepad where hosts find it, under this product ID. False with a reason.
    virtual bool PlugIn(uint16_t productId, std::string& error) = 0;
    // Takes the gamepad away and closes every host's connection. Harmless when away.
    virtual void Unplug() = 0;
    // One input report to every connected host; a host that does not read misses it.
    virtual void Send(const uint8_t* data, size_t length) = 0;
    // Where the gamepad is while plugged in (or was last): the socket's file name on the bus,
    // without its directory, so that transcripts compare.
    virtual std::string Name() const = 0;
    // Where hosts open it: the socket's full path on the bus.
    virtual std::string Location() const = 0;

    // Releases `lock` (the engine's) while it waits until a report comes, Wake is called or
    // `until` passes (never, when empty); then, with `lock` held again, hands every report that
    // came to `sink`.
    virtual void Wait(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> until,
                      const ReportSink& sink) = 0;
    // Makes the current or next Wait return soon.
    virtual void Wake() = 0;
};
