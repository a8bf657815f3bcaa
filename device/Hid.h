#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "device/HidBackend.h"
#include "device/NotifyWindow.h"

// Set by every search that finds the gamepad in update mode; never cleared.
extern std::atomic<uint32_t> g_bUpdateModeDevice;

// The one link to the gamepad's boot loader: finds its HID interface, registers the window
// for arrival and removal notifications, and moves 64-byte reports with a read time-out.
// Errors are results; nothing is shown and nothing is thrown.
class CHid {
public:
    static constexpr uint16_t kVendorId = 0x6E3B;
    static constexpr uint16_t kUpdateModeProductId = 0x1A5C;
    static constexpr size_t kOutputReportLength = 64;
    static constexpr uint8_t kOutputReportId = 0x81;
    static constexpr size_t kInputReportLength = 64;
    static constexpr uint32_t kInitialTimeoutMs = 10;
    static constexpr uint32_t kOpenTimeoutMs = 200;

    // ReadReport results besides 0 (a report arrived).
    static constexpr uint32_t kReadNoHandle = 128;
    static constexpr uint32_t kReadTimeout = 258;
    static constexpr uint32_t kReadFailed = 0xFFFFFFFF;

    explicit CHid(CHidBackend& backend);
    virtual ~CHid();
    CHid(const CHid&) = delete;
    CHid& operator=(const CHid&) = delete;

    int FindDevice();
    int SearchHidInterfaces(std::unique_ptr<CHidDevice>& matched, uint16_t vendorId,
                            uint16_t productId);
    int RegisterNotification();
    int OpenDevice();
    void SetTimeout(uint32_t timeoutMs);
    int WriteReport(const uint8_t* data, uint8_t count);
    uint32_t ReadReport(uint8_t* buffer, uint8_t count);

    // Reads and drops the input reports that are already waiting, without waiting for more.
    // Answers how many were dropped.
    int DiscardPendingReports();

    // Why the last OpenDevice (or the open of the last search) failed.
    EHidOpenError LastOpenError() const { return m_lastOpenError; }
    // True when the last search saw an interface with the gamepad's IDs that it could not open.
    bool DeniedAtLastSearch() const { return m_bDeniedAtLastSearch; }

    CNotifyWindow* m_hNotifyWnd = nullptr;
    int m_bConnected = 0;
    std::unique_ptr<CHidDevice> m_hWrite;
    std::unique_ptr<CHidDevice> m_hRead;
    std::string m_strDevicePath;
    uint32_t m_dwTimeout = kInitialTimeoutMs;
    int m_bNotifyRegistered = 0;
    std::unique_ptr<CHotplugMonitor> m_hDevNotify;

private:
    void CloseHandles();

    CHidBackend& m_backend;
    // Every write builds its report here; only the first 64 bytes go to the device.
    std::array<uint8_t, 128> m_outputReport{};
    EHidOpenError m_lastOpenError = EHidOpenError::None;
    bool m_bDeniedAtLastSearch = false;
};
