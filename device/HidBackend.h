#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The seam between the device link and whatever carries HID reports: the system's hidraw
// devices through hidapi, or the virtual HID bus that the emulated gamepad plugs into.
// Backends are chosen by the program that builds the dialog and passed in by reference.

struct CHidInterfaceInfo {
    std::string path;  // opaque to the link; handed back to CHidBackend::Open
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    // Where the gamepad is plugged in, stable across its restarts and re-plugs in the same
    // port: the USB port path (e.g. "1-2.3"), or the system's location text. Empty when the
    // backend cannot tell.
    std::string location{};  // initialised, so that {path, vendor, product} is complete
    // The USB serial number; empty when the gamepad has none or the backend cannot tell.
    std::string serial{};
};

enum class EHidOpenError {
    None,
    NotFound,      // nothing answers at that path (gone, or nobody listening)
    AccessDenied,  // the interface exists but this user may not open it
    Busy,          // another program holds the interface for an update (see EHidAccess)
    Other,
};

// What an open claims of an interface, against other programs (and other opens in this one).
// Claims end with the device object, and with the process however it ends (a crash or kill -9
// leaves none behind). Backends that cannot be shared with other programs ignore the claim.
enum class EHidAccess {
    // Identification: any number of shared opens at once; refused (Busy) while an exclusive
    // open holds the interface, so that nothing is sent into the middle of an update.
    Shared,
    // An update run, from its first request to the restart: refused (Busy) while any other
    // open, shared or exclusive, holds the interface. The device object is then the only way
    // to the interface: it is used for writing and reading alike.
    Exclusive,
};

// One open connection to a HID interface. Closing is destroying it.
class CHidDevice {
public:
    virtual ~CHidDevice() = default;

    // Sends one output report; `data[0]` is the report ID. Returns the number of bytes the
    // device took, or -1 on error (for instance when the device has gone). Never blocks for
    // longer than it takes the system to accept the report.
    virtual int Write(const uint8_t* data, size_t length) = 0;

    // Waits up to `timeoutMs` for one input report and copies at most `capacity` bytes of it
    // to `buffer` (owned by the caller). Reports arrive as hidapi delivers them: a leading
    // report ID only when the device numbers its input reports. Returns the number of bytes
    // copied, 0 when no report came within the time-out, -1 on error.
    virtual int Read(uint8_t* buffer, size_t capacity, uint32_t timeoutMs) = 0;
};

enum class EHotplugEvent { Arrival, Removal };

// Something an event loop can wait on: a file descriptor on POSIX (readable when it fires), an
// event or other waitable HANDLE on Windows (signalled when it fires).
struct CWaitable {
    static constexpr intptr_t kInvalid = -1;
    intptr_t native = kInvalid;

    bool IsValid() const { return native != kInvalid; }
};

// A registration for arrival and removal notifications of HID interfaces. It never blocks:
// the window thread (or the command line's loop) waits on Waitable() in its own event loop and
// drains the events when it fires. A registration whose events the system delivers to the window
// itself (a Win32 window's WM_DEVICECHANGE) has no waitable and no events to drain.
class CHotplugMonitor {
public:
    virtual ~CHotplugMonitor() = default;

    // Fires when events wait; invalid when the window receives the events by itself.
    virtual CWaitable Waitable() const = 0;

    // Takes the next waiting event without blocking; false when none waits.
    virtual bool NextEvent(EHotplugEvent& event) = 0;
};

class CNotifyWindow;

class CHidBackend {
public:
    virtual ~CHidBackend() = default;

    // The HID interfaces present now, in a stable order (the same set enumerates the same way).
    virtual std::vector<CHidInterfaceInfo> Enumerate() = 0;

    // Opens the interface at `path` for reading and writing. Null on failure, with the reason
    // in `error` when it is given.
    virtual std::unique_ptr<CHidDevice> Open(const std::string& path,
                                             EHidOpenError* error = nullptr) = 0;

    // Opens as Open does and claims the interface as `access` says; Busy in `error` when the
    // claim is refused (nothing has been sent then). A plain Open claims nothing: it serves to
    // see that an interface is there and may be opened. Backends that share no interface with
    // other programs (test doubles) claim nothing here either.
    virtual std::unique_ptr<CHidDevice> OpenFor(const std::string& path, EHidAccess access,
                                                EHidOpenError* error = nullptr) {
        static_cast<void>(access);
        return Open(path, error);
    }

    // Starts watching for HID interfaces arriving and going, on behalf of `window` (null when
    // there is none; a backend whose system notifies windows directly then registers nothing).
    // Null when the system offers no notification source.
    virtual std::unique_ptr<CHotplugMonitor> MonitorHotplug(const CNotifyWindow* window) = 0;

    // Starts watching on behalf of a program that has no window (a watcher on the command
    // line), with a waitable wherever the system offers a notification source; a backend whose
    // system notifies only windows makes a hidden one of its own. Null without a source.
    virtual std::unique_ptr<CHotplugMonitor> MonitorHotplugWithoutWindow() {
        return MonitorHotplug(nullptr);
    }
};
