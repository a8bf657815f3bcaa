/*
 * Implements CPackageFile on Windows over a HANDLE kept in m_handle as an intptr_t. Open converts
 * the UTF-8 path to UTF-16 and opens it with CreateFileW. It refuses anything that is not a disk
 * file, or that is a folder. On failure it keeps GetLastError and maps it to EPackageOpenError,
 * looking at the path to tell a folder or an overlong name from codes that also mean other things.
 * ReadAt passes the position in an OVERLAPPED on each call, so its reads go to absolute offsets.
 * GetLength and ChangeStamp query the open handle and answer -1 when it is closed or the query
 * fails.
 */
#include "common/WideText.h"
#include "common/WindowsApi.h"
#include "package/PackageFile.h"

namespace {
HANDLE Handle(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(Utf8ToWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A name of more than 255 characters between separators, which no Windows file system holds.
bool HasOverlongComponent(const std::wstring& path) {
    constexpr size_t kMaxComponent = 255;
    size_t length = 0;
    for (const wchar_t c : path) {
        // The count restarts at every backslash or slash, so the 256th character in a row without
        // one answers true.
        length = (c == L'\\' || c == L'/') ? 0 : length + 1;
        if (length > kMaxComponent) {
            return true;
        }
    }
    return false;
}

EPackageOpenError OpenErrorFor(DWORD error, const std::string& path) {
    // Windows refuses to open a folder as a file with "access denied".
    if (error == ERROR_ACCESS_DENIED && IsFolder(path)) {
        return EPackageOpenError::NotRegularFile;
    }
    // An overlong name is reported as an invalid or a missing one, depending on the system.
    if (error == ERROR_FILENAME_EXCED_RANGE ||
        ((error == ERROR_INVALID_NAME || error == ERROR_PATH_NOT_FOUND ||
          error == ERROR_FILE_NOT_FOUND) &&
         HasOverlongComponent(Utf8ToWide(path)))) {
        return EPackageOpenError::NameTooLong;
    }
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return EPackageOpenError::NotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EPackageOpenError::AccessDenied;
        default:
            return EPackageOpenError::Other;
    }
}
}  // namespace

CPackageFile::~CPackageFile() {
    Close();
}

bool CPackageFile::Open(const std::string& path, bool denyWrites) {
    Close();
    // Others may always read. Others may write only without denyWrites; with it, CreateFileW fails
    // if the file is already open for writing elsewhere.
    const DWORD sharing = denyWrites ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
    const HANDLE file = ::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, sharing, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        m_lastSystemError = ::GetLastError();
        m_lastError = OpenErrorFor(m_lastSystemError, path);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // GetFileType separates pipes and character devices from disk files, and the attribute check
    // refuses a handle that is a folder.
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        ::CloseHandle(file);
        m_lastError = EPackageOpenError::NotRegularFile;
        m_lastSystemError = 0;
        return false;
    }
    m_handle = reinterpret_cast<intptr_t>(file);
    m_lastError = EPackageOpenError::None;
    m_lastSystemError = 0;
    return true;
}

int64_t CPackageFile::GetLength() const {
    LARGE_INTEGER size{};
    if (!IsOpen() || !::GetFileSizeEx(Handle(m_handle), &size)) {
        return -1;
    }
    return size.QuadPart;
}

int64_t CPackageFile::ReadAt(int64_t offset, uint8_t* buffer, size_t count) const {
    size_t done = 0;
    while (done < count) {
        // The 64-bit position is split into OVERLAPPED's two halves; for example, 0x100000010
        // gives OffsetHigh 1 and Offset 0x10.
        const uint64_t at = static_cast<uint64_t>(offset) + done;
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        if (!::ReadFile(Handle(m_handle), buffer + done, static_cast<DWORD>(count - done), &got,
                        &position)) {
            // Reading at or past the end fails with ERROR_HANDLE_EOF. Like a zero count, it ends
            // the loop with the bytes read so far.
            if (::GetLastError() == ERROR_HANDLE_EOF) {
                break;
            }
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    return static_cast<int64_t>(done);
}

int64_t CPackageFile::ChangeStamp() const {
    FILETIME written{};
    if (!IsOpen() || !::GetFileTime(Handle(m_handle), nullptr, nullptr, &written)) {
        return -1;
    }
    // FILETIME's halves are joined into one count of 100-nanosecond units since 1601.
    return static_cast<int64_t>((uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime);
}

void CPackageFile::Close() {
    if (IsOpen()) {
        ::CloseHandle(Handle(m_handle));
        m_handle = kNoHandle;
    }
}
