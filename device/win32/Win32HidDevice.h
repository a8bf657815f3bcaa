#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/HidBackend.h"
#include "device/win32/ScopedHandle.h"

// One HID interface opened through the HID class driver: a handle for output reports and an
// overlapped handle for input reports, each with the event its transfers wait on. Reports
// move through a buffer made at the open, so that no read or write allocates.
class CWin32HidDevice : public CHidDevice {
public:
    // Longest a write waits for the device to take its report. A healthy device takes one
    // within a few USB frames; one that never does would otherwise hold the update thread,
    // and with it the window, for good.
    static constexpr DWORD kWriteTimeoutMs = 1000;

    // Null on failure, with the reason in `error` (Busy on a sharing violation: another
    // program holds the interface exclusively, or, for an exclusive open, at all).
    static std::unique_ptr<CWin32HidDevice> Open(const std::wstring& path, EHidOpenError& error,
                                                 EHidAccess access = EHidAccess::Shared);

    // The device's reports are given and delivered as hidapi does: `data[0]` is the report ID,
    // a report shorter than the device's is zero-filled; an input report of a device that does
    // not number its reports comes without the leading zero that Windows puts before it.
    // A write that the device has not taken within kWriteTimeoutMs is cancelled and fails.
    int Write(const uint8_t* data, size_t length) override;
    int Read(uint8_t* buffer, size_t capacity, uint32_t timeoutMs) override;

private:
    CWin32HidDevice() = default;

    // Waits up to `timeoutMs` for the transfer `overlapped` on `file`; one that has not ended by
    // then is cancelled, and waited for, so that its buffer and record may be given up. Returns
    // the bytes moved (also when the transfer ended just as it was cancelled), 0 when it was
    // cancelled, -1 on error.
    static int Finish(HANDLE file, OVERLAPPED& overlapped, DWORD timeoutMs);

    CScopedHandle m_write;
    CScopedHandle m_read;
    CScopedHandle m_writeDone;
    CScopedHandle m_readDone;
    std::vector<uint8_t> m_inputReport;   // the report ID byte and the report
    std::vector<uint8_t> m_outputReport;  // a short report padded to the device's length
};
