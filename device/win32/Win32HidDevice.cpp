#include "device/win32/Win32HidDevice.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "device/win32/HidHeaders.h"
#include "device/win32/InputReport.h"

namespace {
// Room for the report ID byte and the longest report that a full-speed device sends in one
// transfer, for when the device's report lengths cannot be read.
constexpr size_t kFallbackInputReportLength = 65;

EHidOpenError OpenErrorFor(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
            return EHidOpenError::AccessDenied;
        case ERROR_SHARING_VIOLATION:  // another program holds it without sharing: an update
            return EHidOpenError::Busy;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEV_NOT_EXIST:
            return EHidOpenError::NotFound;
        default:
            return EHidOpenError::Other;
    }
}

HANDLE OpenHandle(const std::wstring& path, DWORD access, DWORD sharing, DWORD flags) {
    return ::CreateFileW(path.c_str(), access, sharing, nullptr, OPEN_EXISTING, flags, nullptr);
}

// The lengths of the device's reports as Windows moves them, the report ID byte included;
// zero when they cannot be read.
HIDP_CAPS ReportLengths(HANDLE device) {
    HIDP_CAPS caps{};
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (::HidD_GetPreparsedData(device, &preparsed)) {
        if (::HidP_GetCaps(preparsed, &caps) != HIDP_STATUS_SUCCESS) {
            caps = HIDP_CAPS{};
        }
        ::HidD_FreePreparsedData(preparsed);
    }
    return caps;
}
}  // namespace

std::unique_ptr<CWin32HidDevice> CWin32HidDevice::Open(const std::wstring& path,
                                                       EHidOpenError& error, EHidAccess access) {
    std::unique_ptr<CWin32HidDevice> device(new CWin32HidDevice);
    // Shared: both handles let others read and write. Exclusive: each handle shares only what
    // the other one does (the write handle reading, the read handle writing), so the pair fits
    // together and any other open for reading or writing meets a sharing violation; opens that
    // ask for neither (the interface walk reading attributes) still pass.
    const bool exclusive = access == EHidAccess::Exclusive;
    const DWORD both = FILE_SHARE_READ | FILE_SHARE_WRITE;
    // The write handle is overlapped too, so that a write can be bounded (kWriteTimeoutMs);
    // Write still returns only once the transfer has ended.
    device->m_write.Reset(
        OpenHandle(path, GENERIC_WRITE, exclusive ? FILE_SHARE_READ : both, FILE_FLAG_OVERLAPPED));
    if (device->m_write.IsValid()) {
        device->m_read.Reset(OpenHandle(path, GENERIC_READ, exclusive ? FILE_SHARE_WRITE : both,
                                        FILE_FLAG_OVERLAPPED));
    }
    if (!device->m_read.IsValid()) {
        error = OpenErrorFor(::GetLastError());
        return nullptr;
    }
    device->m_writeDone.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    device->m_readDone.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!device->m_writeDone.IsValid() || !device->m_readDone.IsValid()) {
        error = EHidOpenError::Other;
        return nullptr;
    }
    const HIDP_CAPS caps = ReportLengths(device->m_read.Get());
    device->m_inputReport.resize(caps.InputReportByteLength > 0 ? caps.InputReportByteLength
                                                                : kFallbackInputReportLength);
    device->m_outputReport.resize(caps.OutputReportByteLength);
    error = EHidOpenError::None;
    return device;
}

int CWin32HidDevice::Finish(HANDLE file, OVERLAPPED& overlapped, DWORD timeoutMs) {
    if (::WaitForSingleObject(overlapped.hEvent, timeoutMs) != WAIT_OBJECT_0) {
        ::CancelIoEx(file, &overlapped);
    }
    DWORD moved = 0;
    if (::GetOverlappedResult(file, &overlapped, &moved, TRUE)) {
        return static_cast<int>(std::min<DWORD>(moved, std::numeric_limits<int>::max()));
    }
    return ::GetLastError() == ERROR_OPERATION_ABORTED ? 0 : -1;
}

int CWin32HidDevice::Write(const uint8_t* data, size_t length) {
    if (length > std::numeric_limits<DWORD>::max()) {
        return -1;
    }
    // Windows takes only whole reports: a shorter one is sent zero-filled, as hidapi does.
    const size_t given = length;
    if (length < m_outputReport.size()) {
        std::fill(std::copy(data, data + length, m_outputReport.begin()), m_outputReport.end(), 0);
        data = m_outputReport.data();
        length = m_outputReport.size();
    }
    OVERLAPPED overlapped{};
    overlapped.hEvent = m_writeDone.Get();
    ::ResetEvent(overlapped.hEvent);
    if (!::WriteFile(m_write.Get(), data, static_cast<DWORD>(length), nullptr, &overlapped) &&
        ::GetLastError() != ERROR_IO_PENDING) {
        return -1;
    }
    const int written = Finish(m_write.Get(), overlapped, kWriteTimeoutMs);
    return written > 0 ? static_cast<int>(std::min<size_t>(given, written)) : -1;
}

int CWin32HidDevice::Read(uint8_t* buffer, size_t capacity, uint32_t timeoutMs) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = m_readDone.Get();
    ::ResetEvent(overlapped.hEvent);
    if (!::ReadFile(m_read.Get(), m_inputReport.data(), static_cast<DWORD>(m_inputReport.size()),
                    nullptr, &overlapped) &&
        ::GetLastError() != ERROR_IO_PENDING) {
        return -1;
    }
    // INFINITE is 0xFFFFFFFF: the longest time-out waits without end, as it would anywhere.
    const int received = Finish(m_read.Get(), overlapped, timeoutMs);
    if (received <= 0) {
        return received;
    }
    return static_cast<int>(
        CopyInputReport(m_inputReport.data(), static_cast<size_t>(received), buffer, capacity));
}
