#include "device/win32/Win32HidDevice.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "device/win32/HidHeaders.h"

namespace {
// Room for the report ID byte and the longest report that a full-speed device sends in one
// transfer, for when the device's report lengths cannot be read.
constexpr size_t kFallbackInputReportLength = 65;

EHidOpenError OpenErrorFor(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EHidOpenError::AccessDenied;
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

HANDLE OpenHandle(const std::wstring& path, DWORD access, DWORD flags) {
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, flags, nullptr);
}

// The length Windows gives every input report of the device, its report ID byte included.
size_t InputReportLength(HANDLE device) {
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (!::HidD_GetPreparsedData(device, &preparsed)) {
        return kFallbackInputReportLength;
    }
    HIDP_CAPS caps{};
    const bool bRead = ::HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
    ::HidD_FreePreparsedData(preparsed);
    return bRead && caps.InputReportByteLength > 0 ? caps.InputReportByteLength
                                                   : kFallbackInputReportLength;
}
}  // namespace

std::unique_ptr<CWin32HidDevice> CWin32HidDevice::Open(const std::wstring& path,
                                                       EHidOpenError& error) {
    std::unique_ptr<CWin32HidDevice> device(new CWin32HidDevice);
    // The write handle is overlapped too, so that a write can be bounded (kWriteTimeoutMs);
    // Write still returns only once the transfer has ended.
    device->m_write.Reset(OpenHandle(path, GENERIC_WRITE, FILE_FLAG_OVERLAPPED));
    if (device->m_write.IsValid()) {
        device->m_read.Reset(OpenHandle(path, GENERIC_READ, FILE_FLAG_OVERLAPPED));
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
    device->m_inputReport.resize(InputReportLength(device->m_read.Get()));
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
    OVERLAPPED overlapped{};
    overlapped.hEvent = m_writeDone.Get();
    ::ResetEvent(overlapped.hEvent);
    if (!::WriteFile(m_write.Get(), data, static_cast<DWORD>(length), nullptr, &overlapped) &&
        ::GetLastError() != ERROR_IO_PENDING) {
        return -1;
    }
    const int written = Finish(m_write.Get(), overlapped, kWriteTimeoutMs);
    return written > 0 ? written : -1;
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
    // A device that does not number its reports gets report ID 0 from Windows; hidapi, and so
    // the device link, sees such reports without it.
    const bool bUnnumbered = m_inputReport[0] == 0;
    const size_t skipped = bUnnumbered ? 1 : 0;
    const size_t copied = std::min(capacity, static_cast<size_t>(received) - skipped);
    std::memcpy(buffer, m_inputReport.data() + skipped, copied);
    return static_cast<int>(copied);
}
