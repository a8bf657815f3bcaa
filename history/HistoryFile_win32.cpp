/*
 * Keeps the update history's files in one folder on Windows, working by path because no folder
 * handle is kept. The constructor can make each folder of the path, then only checks that the
 * result is a real folder and not a link. Each file operation rebuilds the full path with PathOf
 * and opens it through OpenHistoryFile, which refuses links, junctions and folders both before and
 * after opening. CHistoryLock locks the first byte of a file in the folder with LockFileEx, and
 * the lock goes when its handle closes.
 */
#include "common/SystemErrorText.h"
#include "common/WideText.h"
#include "common/WindowsApi.h"
#include "history/HistoryFile.h"
#include "history/HistoryReasons.h"

#include <chrono>
#include <thread>

namespace {

std::string SystemReason(DWORD error) {
    return SystemErrorText(error);
}

// The history types store handles as intptr_t; this turns one back into a HANDLE.
HANDLE Handle(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// Full sharing means opening a file here never blocks another open, rename or delete of the same
// file.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool IsLink(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The file `path` opened without following a link or junction, and only when it is a file:
// INVALID_HANDLE_VALUE with the reason otherwise; `missing` when it does not exist.
HANDLE OpenHistoryFile(const std::string& path, DWORD access, DWORD disposition,
                       std::string& reason, bool* missing = nullptr) {
    const std::wstring wide = Utf8ToWide(path);
    // The name is looked at first so that a link or folder is refused with its own reason. A
    // missing file gives INVALID_FILE_ATTRIBUTES and goes on to CreateFileW, which may create it.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (IsLink(attributes)) {
        reason = HistoryReason(EHistoryReason::Link, path);
        return INVALID_HANDLE_VALUE;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        reason = HistoryReason(EHistoryReason::NotAFile, path);
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE file =
        ::CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (missing != nullptr) {
            *missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        }
        reason = path + ": " + SystemReason(error);
        return INVALID_HANDLE_VALUE;
    }
    // Made into a link between the look and the open: not followed, and not used.
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file, &information) || IsLink(information.dwFileAttributes)) {
        reason = HistoryReason(EHistoryReason::Link, path);
        ::CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

}  // namespace

std::string UserHistoryFolder() {
    // GetEnvironmentVariableW returns 0 when the variable is unset and, when the buffer is too
    // small, the size it needs, which is at least the buffer's. Both cases give an empty result.
    wchar_t buffer[MAX_PATH * 2];
    const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH * 2);
    if (length == 0 || length >= MAX_PATH * 2) {
        return {};
    }
    return WideToUtf8(std::wstring(buffer, length)) + "\\Kestrix Update";
}

CHistoryFolder::CHistoryFolder(const std::string& folder, bool make) : m_path(folder) {
    const std::wstring wide = Utf8ToWide(folder);
    // Skips a drive ("C:") or a share's root, which cannot be made.
    for (size_t at = 1; make && at <= wide.size(); ++at) {
        if (at != wide.size() && wide[at] != L'\\' && wide[at] != L'/') {
            continue;
        }
        const std::wstring part = wide.substr(0, at);
        if (part.back() == L':' || part.find_first_not_of(L"\\/") == std::wstring::npos) {
            continue;
        }
        // Already-exists and access-denied errors are passed over; the attribute check below
        // decides whether the folder is usable.
        if (!::CreateDirectoryW(part.c_str(), nullptr) &&
            ::GetLastError() != ERROR_ALREADY_EXISTS && ::GetLastError() != ERROR_ACCESS_DENIED) {
            m_reason = WideToUtf8(part) + ": " + SystemReason(::GetLastError());
            return;
        }
    }
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        // missing lets callers tell a history that was never made from one that cannot be used.
        m_bMissing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        m_reason = folder + ": " + SystemReason(error);
    } else if (IsLink(attributes)) {
        m_reason = HistoryReason(EHistoryReason::Link, folder);
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        m_reason = folder + ": " + SystemReason(ERROR_DIRECTORY);
    } else {
        // Open here means only checked: no handle is held and no ownership test is made.
        m_bOpen = true;
    }
}

CHistoryFolder::~CHistoryFolder() = default;

// A Windows folder's name keeps its backslashes; both kinds of name take the one it uses.
std::string CHistoryFolder::PathOf(const char* name) const {
    const bool backslashes =
        m_path.find('\\') != std::string::npos && m_path.find('/') == std::string::npos;
    return m_path + (backslashes ? "\\" : "/") + name;
}

int64_t CHistoryFolder::FileSize(const char* name) const {
    std::string reason;
    const HANDLE file = OpenHistoryFile(PathOf(name), FILE_READ_ATTRIBUTES, OPEN_EXISTING, reason);
    if (file == INVALID_HANDLE_VALUE) {
        return -1;
    }
    LARGE_INTEGER size{};
    const bool known = ::GetFileSizeEx(file, &size) != 0;
    ::CloseHandle(file);
    return known ? static_cast<int64_t>(size.QuadPart) : -1;
}

bool CHistoryFolder::Append(const char* name, const std::string& bytes, std::string& reason) const {
    // Without FILE_WRITE_DATA every write goes to the end as one piece.
    const std::string path = PathOf(name);
    const HANDLE file =
        OpenHistoryFile(path, FILE_APPEND_DATA | FILE_READ_DATA, OPEN_ALWAYS, reason);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    std::string whole = bytes;
    LARGE_INTEGER size{};
    // Reads the last byte at offset size-1, split into the OVERLAPPED low and high 32 bits. If
    // that byte is not a newline, one is put first so the new bytes start their own line.
    if (::GetFileSizeEx(file, &size) && size.QuadPart > 0) {
        OVERLAPPED at{};
        const uint64_t last = static_cast<uint64_t>(size.QuadPart - 1);
        at.Offset = static_cast<DWORD>(last);
        at.OffsetHigh = static_cast<DWORD>(last >> 32);
        char c = '\n';
        DWORD got = 0;
        if (::ReadFile(file, &c, 1, &got, &at) && got == 1 && c != '\n') {
            whole.insert(whole.begin(), '\n');
        }
    }
    DWORD written = 0;
    const BOOL ok =
        ::WriteFile(file, whole.data(), static_cast<DWORD>(whole.size()), &written, nullptr);
    // The error is taken before CloseHandle, which may change it. A write that succeeds but is
    // short is reported as disk full.
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    if (!ok || written != whole.size()) {
        reason = path + ": " + SystemReason(ok ? ERROR_DISK_FULL : error);
        return false;
    }
    return true;
}

bool CHistoryFolder::Rename(const char* from, const char* to) const {
    // Replaces an existing target; both names are resolved in the folder through PathOf.
    return ::MoveFileExW(Utf8ToWide(PathOf(from)).c_str(), Utf8ToWide(PathOf(to)).c_str(),
                         MOVEFILE_REPLACE_EXISTING) != 0;
}

bool CHistoryFolder::ReadTail(const char* name, size_t maxBytes, std::string& contents,
                              std::string& reason) const {
    contents.clear();
    bool missing = false;
    const HANDLE file =
        OpenHistoryFile(PathOf(name), GENERIC_READ, OPEN_EXISTING, reason, &missing);
    if (file == INVALID_HANDLE_VALUE) {
        if (missing) {
            reason.clear();  // nothing recorded yet
        }
        return missing;
    }
    LARGE_INTEGER size{};
    // A failed size query reads as an empty file. Size 1000 with maxBytes 300 reads 300 bytes from
    // offset 700.
    const int64_t length = ::GetFileSizeEx(file, &size) ? int64_t{size.QuadPart} : 0;
    const int64_t start = length > static_cast<int64_t>(maxBytes) ? length - int64_t(maxBytes) : 0;
    contents.resize(static_cast<size_t>(length - start));
    size_t got = 0;
    bool ok = true;
    while (got < contents.size()) {
        OVERLAPPED at{};
        const uint64_t offset = static_cast<uint64_t>(start) + got;
        // Each read gives its absolute offset in the OVERLAPPED, split into low and high 32-bit
        // halves.
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD n = 0;
        ok = ::ReadFile(file, contents.data() + got, static_cast<DWORD>(contents.size() - got), &n,
                        &at) != 0;
        if (!ok || n == 0) {
            break;
        }
        got += n;
    }
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    // ERROR_HANDLE_EOF means the file shrank after its size was taken, and what was read is kept.
    if (!ok && error != ERROR_HANDLE_EOF) {
        reason = PathOf(name) + ": " + SystemReason(error);
        return false;
    }
    contents.resize(got);
    // When the window cut the first line, everything up to and including its first newline is
    // dropped, or everything when there is no newline.
    if (start > 0) {
        const size_t lineEnd = contents.find('\n');
        contents.erase(0, lineEnd == std::string::npos ? contents.size() : lineEnd + 1);
    }
    return true;
}

bool CHistoryFolder::KeepTail(const char* name, size_t maxBytes) const {
    std::string tail;
    std::string reason;
    if (!ReadTail(name, maxBytes, tail, reason)) {
        return false;
    }
    const std::string temporary = std::string(name) + ".new";
    ::DeleteFileW(Utf8ToWide(PathOf(temporary.c_str())).c_str());
    return Append(temporary.c_str(), tail, reason) && Rename(temporary.c_str(), name);
}

CHistoryLock::CHistoryLock(const CHistoryFolder& folder, const char* name, int maxWaitMs) {
    if (!folder.IsOpen()) {
        return;
    }
    std::string reason;
    const HANDLE file =
        OpenHistoryFile(folder.PathOf(name), GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, reason);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    m_handle = reinterpret_cast<intptr_t>(file);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxWaitMs);
    for (;;) {
        OVERLAPPED whole{};
        // Locks one byte at offset 0 exclusively without waiting. Every failure is retried every 5
        // ms until the deadline, and maxWaitMs 0 makes one try.
        m_bHeld = ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                               &whole) != 0;
        if (m_bHeld || std::chrono::steady_clock::now() >= deadline) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

CHistoryLock::~CHistoryLock() {
    // -1 is INVALID_HANDLE_VALUE as an intptr_t, so it marks that no handle is held.
    if (m_handle != -1) {
        ::CloseHandle(Handle(m_handle));  // lets go of the lock too
    }
}
