#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "device/GamepadIdentity.h"
#include "device/HidBackend.h"
#include "device/NotifyWindow.h"

// Set by every search that finds the gamepad in update mode; never cleared.
extern std::atomic<uint32_t> g_bUpdateModeDevice;

// The one link to the gamepad's boot loader: finds its HID interface, registers the window
// for arrival and removal notifications, and moves 64-byte reports with a read time-out.
// Errors are results; nothing is shown and nothing is thrown. Not locked: callers make sure
// that no two threads use it at once (the dialog's run owns it while a run is under way).
class CHid {
public:
    static constexpr uint16_t kVendorId = 0x6E3B;
    static constexpr uint16_t kUpdateModeProductId = 0x1A5C;
    static constexpr size_t kOutputReportLength = 64;
    static constexpr uint8_t kOutputReportId = 0x81;
    static constexpr size_t kInputReportLength = 64;
    static constexpr uint32_t kInitialTimeoutMs = 10;
    static constexpr uint32_t kOpenTimeoutMs = 200;
    // Longer than an identification can take (10 reads of 200 ms and their writes).
    static constexpr uint32_t kIdentificationGraceMs = 3000;

    // ReadReport results besides 0 (a report arrived).
    static constexpr uint32_t kReadNoHandle = 128;
    static constexpr uint32_t kReadTimeout = 258;
    static constexpr uint32_t kReadFailed = 0xFFFFFFFF;

    explicit CHid(CHidBackend& backend);
    virtual ~CHid();
    CHid(const CHid&) = delete;
    CHid& operator=(const CHid&) = delete;

    // The window that device notifications go to; set it before the first FindDevice, which
    // registers it. Window thread.
    void SetNotifyWindow(CNotifyWindow* window) { m_hNotifyWnd = window; }

    // Limits every later search to the interface at `path`: the others are neither matched nor
    // counted, as if they were not present. An empty path lifts the limit. Window thread,
    // before the search it should govern; the path found earlier is kept until a search.
    void RestrictToPath(const std::string& path) { m_restrictedPath = path; }

    // For a link that no window serves: no search registers for device notifications.
    void SkipNotificationRegistration() { m_bNotifyRegistered = 1; }

    // Searches the present interfaces for the gamepad in update mode (the first match in the
    // backend's order) and remembers its path. 1 when found, 0 when not; a failed search keeps
    // the earlier path. The first call also registers for device notifications, once for the
    // link's life, whatever it finds. Never touches the open handles or the time-out.
    int FindDevice();
    // The search behind FindDevice: on a match, `matched` holds the interface opened.
    int SearchHidInterfaces(std::unique_ptr<CHidDevice>& matched, uint16_t vendorId,
                            uint16_t productId);
    // 1 when the backend gave a registration, 0 when not. Called by the first FindDevice.
    int RegisterNotification();
    // Closes the handles held, opens the remembered path for writing and for reading, and sets
    // the read time-out to 200 ms. 1 when both are open; 0 without a path or when an open fails
    // (the time-out then stays as it was).
    //
    // `access` is the claim on the gamepad (EHidAccess): Shared for identification, Exclusive
    // for an update run, which then holds it until CloseDevice or the next open. An exclusive
    // open uses one device for writing and reading. It is refused at once (0, LastOpenError()
    // Busy) while another program updates the gamepad; while others only identify it, it
    // waits for them, at most kIdentificationGraceMs. Either open sends nothing.
    int OpenDevice(EHidAccess access = EHidAccess::Shared);
    // Closes the handles, and so lets go of the claim; reads and writes then fail as before
    // any open.
    void CloseDevice() { CloseHandles(); }
    // The read time-out for the next reads, in milliseconds.
    void SetTimeout(uint32_t timeoutMs);
    // Sends one 64-byte report: 0x81, the first 63 of `count` bytes, zeros. Nonzero when the
    // device took it; 0 without a write handle (nothing sent) or when the write failed.
    int WriteReport(const uint8_t* data, uint8_t count);
    // Waits up to the time-out for one input report and puts `count` bytes of it into `buffer`
    // (a leading report ID 0 dropped, the rest 0xFF-filled). 0 when a report came; kReadTimeout
    // (buffer zeroed) when none came in time; kReadFailed (buffer zeroed) when the read failed;
    // kReadNoHandle (buffer untouched) before any successful open.
    uint32_t ReadReport(uint8_t* buffer, uint8_t count);

    // Reads and drops the input reports that are already waiting, without waiting for more
    // (at most 256). Answers how many were dropped.
    int DiscardPendingReports();

    // Why the last OpenDevice (or the open of the last search) failed.
    EHidOpenError LastOpenError() const { return m_lastOpenError; }
    // True when the last search found the gamepad held by another program's update (it counts
    // as found).
    bool BusyAtLastSearch() const { return m_bBusyAtLastSearch; }
    // True when the last search saw an interface with the gamepad's IDs that it could not open.
    bool DeniedAtLastSearch() const { return m_bDeniedAtLastSearch; }
    // How many interfaces with the gamepad's IDs the last search saw, openable or not: more
    // than one means several gamepads in update mode, of which the first is used.
    size_t MatchesAtLastSearch() const { return m_matchesAtLastSearch; }
    // The outcome of the last FindDevice.
    bool IsConnected() const { return m_bConnected != 0; }
    // The path of the interface that the last successful search matched; empty before.
    const std::string& DevicePath() const { return m_strDevicePath; }
    // Where the gamepad that the last successful search matched is plugged in (its USB port);
    // empty before, or when the backend cannot tell.
    const std::string& DeviceLocation() const { return m_strDeviceLocation; }
    // The USB serial number of that gamepad; empty before, or when it has none.
    const std::string& DeviceSerial() const { return m_strDeviceSerial; }
    // That gamepad's serial, location and path, for comparing it with another (IsSameGamepad).
    CGamepadIdentity DeviceIdentity() const {
        return {m_strDeviceSerial, m_strDeviceLocation, m_strDevicePath};
    }
    // The path that the open handles lead to (the last successful OpenDevice); empty before.
    const std::string& OpenPath() const { return m_openPath; }
    // True when the interface that the handles were opened on is still among the present ones.
    // Enumerates only: the handles, the path found and the search results stay as they are.
    bool IsOpenDevicePresent() const;
    uint32_t Timeout() const { return m_dwTimeout; }
    // True when the registration for device notifications gave a monitor.
    bool HasHotplugMonitor() const { return m_hDevNotify != nullptr; }

private:
    void CloseHandles();
    std::unique_ptr<CHidDevice> OpenExclusive();

    CNotifyWindow* m_hNotifyWnd = nullptr;
    int m_bConnected = 0;
    // The same device when the open is exclusive.
    std::shared_ptr<CHidDevice> m_hWrite;
    std::shared_ptr<CHidDevice> m_hRead;
    std::string m_strDevicePath;
    std::string m_strDeviceLocation;
    std::string m_strDeviceSerial;
    std::string m_openPath;
    uint32_t m_dwTimeout = kInitialTimeoutMs;
    int m_bNotifyRegistered = 0;
    std::unique_ptr<CHotplugMonitor> m_hDevNotify;

    CHidBackend& m_backend;
    // Every write builds its report here; only the first 64 bytes go to the device.
    std::array<uint8_t, 128> m_outputReport{};
    EHidOpenError m_lastOpenError = EHidOpenError::None;
    bool m_bDeniedAtLastSearch = false;
    bool m_bBusyAtLastSearch = false;
    size_t m_matchesAtLastSearch = 0;
    std::string m_restrictedPath;  // empty: every interface
};
