#pragma once

#include <cstdint>
#include <string>

// The system's side of the update history: where it lives, and the file calls it needs, with
// UTF-8 paths. HistoryFile_posix.cpp and HistoryFile_win32.cpp.

// This user's folder for the history: $XDG_STATE_HOME/kestrix-update (default
// ~/.local/state/kestrix-update) on Linux, %LOCALAPPDATA%\Kestrix Update on Windows. Empty
// when the environment names no home.
std::string UserHistoryFolder();

// `folder` and the folders above it, made where missing. False with the system's reason.
bool MakeHistoryFolder(const std::string& folder, std::string& reason);

// The file's length in bytes; -1 when it does not exist or cannot be examined.
int64_t HistoryFileSize(const std::string& path);

// Appends `bytes` to the file at `path` (made when missing) in one write, so that what two
// processes append never interleaves. When the file does not end with a line end (a line torn
// by a crash), one goes first, so that the torn line spoils no other. False with the reason.
bool AppendToHistoryFile(const std::string& path, const std::string& bytes, std::string& reason);

// Renames `from` to `to`, replacing it. False when it could not.
bool RenameHistoryFile(const std::string& from, const std::string& to);

// The whole file; false when it cannot be read (missing included).
bool ReadHistoryFile(const std::string& path, std::string& contents);

// A lock between the processes that write the history, on the file at `path`: taken within
// `maxWaitMs` or not at all, and let go when the object goes.
class CHistoryLock {
public:
    CHistoryLock(const std::string& path, int maxWaitMs);
    ~CHistoryLock();
    CHistoryLock(const CHistoryLock&) = delete;
    CHistoryLock& operator=(const CHistoryLock&) = delete;
    bool Held() const { return m_bHeld; }

private:
    intptr_t m_handle = -1;  // a descriptor on POSIX, a HANDLE on Windows
    bool m_bHeld = false;
};
