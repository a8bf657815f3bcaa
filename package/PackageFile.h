#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/SystemErrorText.h"

// Why a package could not be opened.
enum class EPackageOpenError {
    None,
    NotFound,
    AccessDenied,
    NotRegularFile,  // a folder, a FIFO, a device: nothing a package can be read from
    NameTooLong,     // the name, or one of its folders' names, is longer than the system allows
    Other,
};

// A package opened for reading. Read errors are results, never exceptions. The system's file
// calls are in PackageFile_posix.cpp and PackageFile_win32.cpp.
class CPackageFile {
public:
    CPackageFile() = default;
    ~CPackageFile();
    CPackageFile(const CPackageFile&) = delete;
    CPackageFile& operator=(const CPackageFile&) = delete;

    // Opens a regular file for reading, never blocking on what is not one (a FIFO without a
    // writer). False with the reason in LastError() when it cannot. With `denyWrites`, others
    // may not open it for writing while it is open where the system allows that (Windows);
    // elsewhere ChangeStamp tells a change.
    bool Open(const std::string& path, bool denyWrites = false);
    bool IsOpen() const { return m_handle != kNoHandle; }
    EPackageOpenError LastError() const { return m_lastError; }
    // The system's words for why the last Open failed; empty when the system gave no error.
    std::string LastSystemErrorText() const {
        return m_lastSystemError != 0 ? SystemErrorText(m_lastSystemError) : std::string();
    }
    // The length in bytes, or -1 when it cannot be learnt.
    int64_t GetLength() const;
    // Reads up to `count` bytes at absolute `offset`; the count read (short at the end of the
    // file), or -1 on a read error.
    int64_t ReadAt(int64_t offset, uint8_t* buffer, size_t count) const;
    // Changes whenever the file's content is written: its last-write time (and length).
    // -1 when it cannot be learnt.
    int64_t ChangeStamp() const;
    void Close();

private:
    static constexpr intptr_t kNoHandle = -1;

    intptr_t m_handle = kNoHandle;  // a descriptor on POSIX, a HANDLE on Windows
    EPackageOpenError m_lastError = EPackageOpenError::None;
    unsigned long m_lastSystemError = 0;  // errno on POSIX, GetLastError() on Windows
};
