#include "common/SystemErrorText.h"
#include "common/WideText.h"
#include "common/WindowsApi.h"
#include "history/HistoryFile.h"

#include <chrono>
#include <thread>

namespace {

std::string Reason(DWORD error) {
    return SystemErrorText(error);
}

HANDLE Handle(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

std::string UserHistoryFolder() {
    wchar_t buffer[MAX_PATH * 2];
    const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH * 2);
    if (length == 0 || length >= MAX_PATH * 2) {
        return {};
    }
    return WideToUtf8(std::wstring(buffer, length)) + "\\Kestrix Update";
}

bool MakeHistoryFolder(const std::string& folder, std::string& reason) {
    const std::wstring wide = Utf8ToWide(folder);
    // Skips a drive ("C:") or a share's root, which cannot be made.
    for (size_t at = 1; at <= wide.size(); ++at) {
        if (at != wide.size() && wide[at] != L'\\' && wide[at] != L'/') {
            continue;
        }
        const std::wstring part = wide.substr(0, at);
        if (part.back() == L':' || part.find_first_not_of(L"\\/") == std::wstring::npos) {
            continue;
        }
        if (!::CreateDirectoryW(part.c_str(), nullptr) &&
            ::GetLastError() != ERROR_ALREADY_EXISTS && ::GetLastError() != ERROR_ACCESS_DENIED) {
            reason = WideToUtf8(part) + ": " + Reason(::GetLastError());
            return false;
        }
    }
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        reason = folder + ": " + Reason(ERROR_DIRECTORY);
        return false;
    }
    return true;
}

int64_t HistoryFileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(Utf8ToWide(path).c_str(), GetFileExInfoStandard, &data)) {
        return -1;
    }
    return static_cast<int64_t>(uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow);
}

bool AppendToHistoryFile(const std::string& path, const std::string& bytes, std::string& reason) {
    // Without FILE_WRITE_DATA every write goes to the end as one piece.
    const HANDLE file =
        ::CreateFileW(Utf8ToWide(path).c_str(), FILE_APPEND_DATA | FILE_READ_DATA, kShareAll,
                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = path + ": " + Reason(::GetLastError());
        return false;
    }
    std::string whole = bytes;
    LARGE_INTEGER size{};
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
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    if (!ok || written != whole.size()) {
        reason = path + ": " + Reason(ok ? ERROR_DISK_FULL : error);
        return false;
    }
    return true;
}

bool RenameHistoryFile(const std::string& from, const std::string& to) {
    return ::MoveFileExW(Utf8ToWide(from).c_str(), Utf8ToWide(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING) != 0;
}

bool ReadHistoryFile(const std::string& path, std::string& contents) {
    const HANDLE file = ::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    contents.clear();
    char buffer[65536];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ::ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0) {
        contents.append(buffer, got);
    }
    ::CloseHandle(file);
    return ok;
}

CHistoryLock::CHistoryLock(const std::string& path, int maxWaitMs) {
    const HANDLE file =
        ::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    m_handle = reinterpret_cast<intptr_t>(file);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxWaitMs);
    for (;;) {
        OVERLAPPED whole{};
        m_bHeld = ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                               &whole) != 0;
        if (m_bHeld || std::chrono::steady_clock::now() >= deadline) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

CHistoryLock::~CHistoryLock() {
    if (m_handle != -1) {
        ::CloseHandle(Handle(m_handle));  // lets go of the lock too
    }
}
