#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The system's side of the update history: where it lives, its folder and the file calls it
// needs, with UTF-8 paths. HistoryFile_posix.cpp and HistoryFile_win32.cpp.

// This user's folder for the history: $XDG_STATE_HOME/kestrix-update (default
// ~/.local/state/kestrix-update) on Linux, %LOCALAPPDATA%\Kestrix Update on Windows. Empty
// when the environment names no home.
std::string UserHistoryFolder();

// The history's folder, opened for its files as its owner's. The owner is the effective user;
// for root (on POSIX), the user who owns the nearest folder of the path that exists (the home
// that sudo kept), so that the history is written as that user would find it, or not at all
// when sudo names yet another user. Nothing leads outside the owner's files: on the way down
// only root's folders and then only the owner's are entered, a missing folder is made (as the
// owner's) only inside one of the owner's, and every file is opened without following a link
// and must be a regular file of the owner's. On Windows the folder and its files must not be
// links or junctions.
class CHistoryFolder {
public:
    // Opens `folder`; with `make`, missing folders are made.
    CHistoryFolder(const std::string& folder, bool make);
    ~CHistoryFolder();
    CHistoryFolder(const CHistoryFolder&) = delete;
    CHistoryFolder& operator=(const CHistoryFolder&) = delete;

    bool IsOpen() const { return m_bOpen; }
    // Why it is not open, with the path concerned. "missing" is set when it does not exist
    // (nothing was recorded yet, which is no fault when reading).
    const std::string& Reason() const { return m_reason; }
    bool Missing() const { return m_bMissing; }
    // The owner's name when it is another user than the effective one (root writing for the
    // user whose home this is); empty otherwise.
    const std::string& ForUser() const { return m_forUser; }

    // The file's length; -1 when it does not exist or is not one of the owner's regular files.
    int64_t FileSize(const char* name) const;
    // Appends `bytes` to the file (made when missing) in one write, so that what two processes
    // append never interleaves. When the file does not end with a line end (a line torn by a
    // crash), one goes first, so that the torn line spoils no other. False with the reason.
    bool Append(const char* name, const std::string& bytes, std::string& reason) const;
    // Renames `from` to `to` in the folder, replacing it. False when it could not.
    bool Rename(const char* from, const char* to) const;
    // The newest part of the file, at most `maxBytes`, from a line's start (or the file's).
    // A missing file is empty. False with the reason when it cannot be read.
    bool ReadTail(const char* name, size_t maxBytes, std::string& contents,
                  std::string& reason) const;
    // Replaces the file `name` by its newest `maxBytes` (from a line's start), through a
    // temporary file renamed over it. False when it could not.
    bool KeepTail(const char* name, size_t maxBytes) const;

    std::string PathOf(const char* name) const;

private:
    friend class CHistoryLock;
    intptr_t m_handle = -1;  // POSIX: the folder's descriptor; Windows: unused
    std::string m_path;
    std::string m_reason;
    std::string m_forUser;
    int64_t m_owner = -1;  // POSIX: the owner's user and group ids
    int64_t m_group = -1;
    bool m_bOpen = false;
    bool m_bMissing = false;
};

// A lock between the processes that write the history, on the file `name` of the folder: taken
// within `maxWaitMs` or not at all, and let go when the object goes.
class CHistoryLock {
public:
    CHistoryLock(const CHistoryFolder& folder, const char* name, int maxWaitMs);
    ~CHistoryLock();
    CHistoryLock(const CHistoryLock&) = delete;
    CHistoryLock& operator=(const CHistoryLock&) = delete;
    bool Held() const { return m_bHeld; }

private:
    intptr_t m_handle = -1;  // a descriptor on POSIX, a HANDLE on Windows
    bool m_bHeld = false;
};
