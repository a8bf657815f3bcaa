#include "device/Hid.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

std::atomic<uint32_t> g_bUpdateModeDevice{0};

CHid::CHid(CHidBackend& backend) : m_backend(backend) {}

CHid::~CHid() {
    if (m_hDevNotify && m_hNotifyWnd) {
        m_hNotifyWnd->ForgetDeviceEvents(*m_hDevNotify);
    }
    m_hDevNotify.reset();
    CloseHandles();
    m_strDevicePath.clear();
}

void CHid::CloseHandles() {
    m_hWrite.reset();
    m_hRead.reset();
    m_openPath.clear();
}

int CHid::SearchHidInterfaces(std::unique_ptr<CHidDevice>& matched, uint16_t vendorId,
                              uint16_t productId) {
    m_bDeniedAtLastSearch = false;
    m_bBusyAtLastSearch = false;
    const std::vector<CHidInterfaceInfo> interfaces = m_backend.Enumerate();
    const auto matches = [&](const CHidInterfaceInfo& info) {
        return info.vendorId == vendorId && info.productId == productId &&
               (m_restrictedPath.empty() || info.path == m_restrictedPath);
    };
    m_matchesAtLastSearch =
        static_cast<size_t>(std::count_if(interfaces.begin(), interfaces.end(), matches));
    for (const CHidInterfaceInfo& info : interfaces) {
        if (!matches(info)) {
            continue;
        }
        EHidOpenError error = EHidOpenError::None;
        std::unique_ptr<CHidDevice> device = m_backend.Open(info.path, &error);
        if (!device && error == EHidOpenError::Busy) {
            // Held by an update (on Windows, where a plain open shares and so meets the claim):
            // the gamepad is there, and it may be opened again once that update has ended.
            m_bBusyAtLastSearch = true;
            m_strDevicePath = info.path;
            m_strDeviceLocation = info.location;
            m_strDeviceSerial = info.serial;
            g_bUpdateModeDevice = 1;
            return 1;
        }
        if (!device) {
            // An interface that cannot be opened is passed over, as on any system where another
            // program or the kernel holds it; remember a refusal so the user can be told why.
            m_bDeniedAtLastSearch = m_bDeniedAtLastSearch || error == EHidOpenError::AccessDenied;
            continue;
        }
        m_strDevicePath = info.path;
        m_strDeviceLocation = info.location;
        m_strDeviceSerial = info.serial;
        g_bUpdateModeDevice = 1;
        matched = std::move(device);
        return 1;
    }
    return 0;
}

bool CHid::IsOpenDevicePresent() const {
    if (m_openPath.empty()) {
        return false;
    }
    const std::vector<CHidInterfaceInfo> interfaces = m_backend.Enumerate();
    return std::any_of(interfaces.begin(), interfaces.end(), [&](const CHidInterfaceInfo& info) {
        return info.path == m_openPath && info.vendorId == kVendorId &&
               info.productId == kUpdateModeProductId;
    });
}

int CHid::FindDevice() {
    std::unique_ptr<CHidDevice> matched;
    const int found = SearchHidInterfaces(matched, kVendorId, kUpdateModeProductId);
    if (m_bNotifyRegistered == 0) {
        RegisterNotification();
        m_bNotifyRegistered = 1;
    }
    m_bConnected = found;
    // The matched interface served only to prove that it can be opened.
    matched.reset();
    return found;
}

int CHid::RegisterNotification() {
    m_hDevNotify = m_backend.MonitorHotplug(m_hNotifyWnd);
    if (!m_hDevNotify) {
        return 0;
    }
    if (m_hNotifyWnd) {
        m_hNotifyWnd->WatchDeviceEvents(*m_hDevNotify);
    }
    return 1;
}

int CHid::OpenDevice(EHidAccess access) {
    CloseHandles();
    m_lastOpenError = EHidOpenError::NotFound;
    if (m_strDevicePath.empty()) {
        return 0;
    }
    if (access == EHidAccess::Exclusive) {
        m_hWrite = OpenExclusive();
        m_hRead = m_hWrite;
    } else {
        m_hWrite = m_backend.OpenFor(m_strDevicePath, EHidAccess::Shared, &m_lastOpenError);
        if (!m_hWrite) {
            return 0;
        }
        m_hRead = m_backend.OpenFor(m_strDevicePath, EHidAccess::Shared, &m_lastOpenError);
    }
    if (!m_hRead) {
        return 0;
    }
    m_lastOpenError = EHidOpenError::None;
    m_openPath = m_strDevicePath;
    SetTimeout(kOpenTimeoutMs);
    return 1;
}

std::unique_ptr<CHidDevice> CHid::OpenExclusive() {
    constexpr auto kRetryPause = std::chrono::milliseconds(20);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kIdentificationGraceMs);
    for (;;) {
        std::unique_ptr<CHidDevice> device =
            m_backend.OpenFor(m_strDevicePath, EHidAccess::Exclusive, &m_lastOpenError);
        if (device || m_lastOpenError != EHidOpenError::Busy) {
            return device;
        }
        // A shared claim passes while others only identify, and meets an update's claim: then
        // the answer is Busy at once. Identifications end soon; wait for them, but not forever.
        EHidOpenError sharedError = EHidOpenError::None;
        if (!m_backend.OpenFor(m_strDevicePath, EHidAccess::Shared, &sharedError)) {
            if (sharedError != EHidOpenError::Busy) {
                m_lastOpenError = sharedError;  // gone meanwhile, for instance
            }
            return nullptr;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return nullptr;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
}

void CHid::SetTimeout(uint32_t timeoutMs) {
    m_dwTimeout = timeoutMs;
}

int CHid::WriteReport(const uint8_t* data, uint8_t count) {
    m_outputReport.fill(0);
    m_outputReport[0] = kOutputReportId;
    const size_t copied = std::min<size_t>(count, m_outputReport.size() - 1);
    if (copied > 0) {
        std::memcpy(m_outputReport.data() + 1, data, copied);
    }
    if (!m_hWrite) {
        return 0;
    }
    return m_hWrite->Write(m_outputReport.data(), kOutputReportLength) >= 0 ? 1 : 0;
}

uint32_t CHid::ReadReport(uint8_t* buffer, uint8_t count) {
    if (!m_hRead) {
        return kReadNoHandle;
    }
    // Bytes that the report does not fill read as 0xFF, so a 63-byte report ends in one 0xFF.
    std::array<uint8_t, 128> local;
    local.fill(0xFF);
    const int received = m_hRead->Read(local.data(), kInputReportLength, m_dwTimeout);
    const uint32_t result = received > 0 ? 0 : (received == 0 ? kReadTimeout : kReadFailed);

    const size_t wanted = std::min<size_t>(count, local.size());
    std::memset(buffer, 0, wanted);
    if (result == 0) {
        std::memcpy(buffer, local.data(), wanted);
    }
    return result;
}

int CHid::DiscardPendingReports() {
    // Bounded, so that a device that floods the link cannot hold the caller here.
    constexpr int kMaxDropped = 256;
    if (!m_hRead) {
        return 0;
    }
    std::array<uint8_t, kInputReportLength> scratch;
    int dropped = 0;
    while (dropped < kMaxDropped && m_hRead->Read(scratch.data(), scratch.size(), 0) > 0) {
        ++dropped;
    }
    return dropped;
}
