/*
 * Keeps the update history's files in one folder on POSIX systems, opening each step of the path
 * from the root by descriptor so that no name is resolved twice. CHistoryFolder's constructor
 * walks the path and can make missing folders. It fixes the owner: the effective user, or, under
 * root, the owner of the nearest existing folder when that is another user. It then keeps the
 * folder's descriptor. FileSize, Append, ReadTail, KeepTail and Rename work on names relative to
 * that descriptor, mostly through OpenFileIn, which refuses links, non-regular files and files of
 * another owner. CHistoryLock takes an flock on a file in that folder and does nothing unless the
 * folder is open.
 */
#include "history/HistoryFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "history/HistoryReasons.h"

namespace {

// An unset variable and a set but empty one both give an empty string, and callers treat them
// alike.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// An open with O_NOFOLLOW reports a link as ELOOP, so ELOOP becomes the link reason instead of the
// system's text. Other errors read as the path, a colon and strerror's text.
std::string SystemReason(const std::string& path, int error) {
    if (error == ELOOP) {
        return HistoryReason(EHistoryReason::Link, path);
    }
    return path + ": " + std::strerror(error);
}

// The user's name, or the number when the system knows no name.
std::string UserName(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A 16 KiB buffer holds the passwd strings. If it is too small or the lookup fails, the caller
    // gets the uid in decimal instead.
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    return std::to_string(uid);
}

// The owner of the nearest folder of `path` that exists (the path itself included).
bool NearestOwner(std::string path, struct stat& status) {
    // Strips one component per pass until stat succeeds: "/home/a/b" tries "/home/a", then
    // "/home", then "/" (a slash at 0 keeps the root). A path with no slash becomes empty and ends
    // the loop with false.
    while (!path.empty()) {
        if (::stat(path.c_str(), &status) == 0) {
            return true;
        }
        const size_t slash = path.find_last_of('/');
        path = slash == 0 ? "/" : path.substr(0, slash == std::string::npos ? 0 : slash);
    }
    return false;
}

// A descriptor of the file `name` in `folder`, opened without following a link and without
// blocking on what is not a regular file; made (as the owner's) with `create`. -1 with the
// reason; `missing` when it does not exist.
int OpenFileIn(int folder, const std::string& path, const char* name, int flags, uid_t owner,
               gid_t group, bool create, std::string& reason, bool* missing = nullptr) {
    // O_NOFOLLOW rejects a link at the last name with ELOOP. O_NONBLOCK keeps a FIFO from hanging
    // the open until the regular-file check below turns it away. O_CLOEXEC keeps the descriptor
    // out of child processes.
    const int common = flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    bool made = false;
    // O_CREAT|O_EXCL succeeds only for a file this call made, which later decides between handing
    // it to the owner and demanding that it already be the owner's. On EEXIST it falls back to
    // opening the existing file.
    int fd = create ? ::openat(folder, name, common | O_CREAT | O_EXCL, 0600) : -1;
    if (fd >= 0) {
        made = true;
    } else if (!create || errno == EEXIST) {
        fd = ::openat(folder, name, common);
    }
    const std::string file = path + "/" + name;
    if (fd < 0) {
        if (missing != nullptr) {
            *missing = errno == ENOENT;
        }
        reason = SystemReason(file, errno);
        return -1;
    }
    struct stat status {};
    // The checks run on the open descriptor, not the name, so the file judged is the one that is
    // then read or written.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        reason = HistoryReason(EHistoryReason::NotAFile, file);
    } else if (made && status.st_uid != owner && ::fchown(fd, owner, group) != 0) {
        reason = SystemReason(file, errno);
    } else if (!made && status.st_uid != owner) {
        reason = HistoryReason(EHistoryReason::AnotherUsers, file);
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

// The walk down to the history's folder.
struct CWalk {
    // owner and group are whose folders the walk accepts and who gets the folders it makes. make
    // allows creating missing folders, missing records that the last failure was ENOENT, and
    // reason holds the text for any failure.
    uid_t owner = 0;
    gid_t group = 0;
    bool make = false;
    bool inOwners = false;  // root's folders lead to the owner's; once in those, only the owner's
    bool missing = false;
    std::string reason;
};

// The folder `name` in `parent` (whose path is `at` with the name), made as the owner's when
// missing and the walk may make it there; -1 with the walk's reason.
int EnterFolder(int parent, const std::string& name, const std::string& at, CWalk& walk) {
    int next = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Only ENOENT with make set leads to creating a folder; other open errors fall through to the
    // failure branch below with their errno.
    if (next < 0 && errno == ENOENT && walk.make) {
        if (!walk.inOwners) {  // no folder in one of another user's
            // The reason names the parent: for at "/home/x" it is "/home", and for "/x" it is "/".
            const size_t slash = at.rfind('/');
            walk.reason = HistoryReason(EHistoryReason::AnotherUsers,
                                        slash == 0 ? std::string("/") : at.substr(0, slash));
            return -1;
        }
        // EEXIST is accepted because another process may make the same folder between the failed
        // open and this call. Mode 0700 keeps the folder private.
        if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
            walk.reason = SystemReason(at, errno);
            return -1;
        }
        next = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat made {};
        // Under root working for a user, a made folder starts as root's and is handed over here.
        // If that did not take, the uid test below turns the walk away.
        if (next >= 0 && ::fstat(next, &made) == 0 && made.st_uid != walk.owner) {
            (void)::fchown(next, walk.owner, walk.group);  // checked below
        }
    }
    struct stat status {};
    if (next < 0 || ::fstat(next, &status) != 0) {
        // missing is true only when the folder is absent, which lets callers tell a history not
        // yet made from one that was refused.
        walk.missing = errno == ENOENT;
        walk.reason = SystemReason(at, errno);
    } else if (status.st_uid == walk.owner || (status.st_uid == 0 && !walk.inOwners)) {
        walk.inOwners = walk.inOwners || status.st_uid == walk.owner;
        return next;
    } else {
        walk.reason = HistoryReason(EHistoryReason::AnotherUsers, at);
    }
    if (next >= 0) {
        ::close(next);
    }
    return -1;
}

}  // namespace

// Empty when HOME is unset and XDG_STATE_HOME is not absolute, which callers take as no history
// folder. With HOME=/home/u the result is /home/u/.local/state/ followed by the program's folder
// name.
std::string UserHistoryFolder() {
    // Only an absolute XDG_STATE_HOME counts (the base directory rules ignore a relative one).
    const std::string state = Environment("XDG_STATE_HOME");
    if (!state.empty() && state.front() == '/') {
        return state + "/kestrix-update";
    }
    const std::string home = Environment("HOME");
    return home.empty() ? std::string{} : home + "/.local/state/kestrix-update";
}

CHistoryFolder::CHistoryFolder(const std::string& folder, bool make) : m_path(folder) {
    struct stat nearest {};
    // Only absolute paths are walked, since the walk starts at "/". A path with no existing
    // ancestor is treated as missing.
    if (folder.empty() || folder.front() != '/' || !NearestOwner(folder, nearest)) {
        m_reason = SystemReason(folder, ENOENT);
        m_bMissing = true;
        return;
    }
    CWalk walk;
    walk.owner = ::geteuid();
    walk.group = ::getegid();
    walk.make = make;
    // Root facing a folder that belongs to another user works as that user, so the files it makes
    // end up theirs.
    if (walk.owner == 0 && nearest.st_uid != 0) {
        // Root for the user whose home this is (sudo keeps HOME): as that user would find it,
        // unless sudo says that yet another user asked.
        const std::string sudo = Environment("SUDO_UID");
        if (!sudo.empty() && sudo != std::to_string(nearest.st_uid)) {
            m_reason = HistoryReason(EHistoryReason::AnotherUsers, folder);
            return;
        }
        walk.owner = nearest.st_uid;
        walk.group = nearest.st_gid;
        m_forUser = UserName(walk.owner);
    }
    m_owner = walk.owner;
    m_group = walk.group;
    // Root accepts every folder from the start; any other owner starts in root's folders until it
    // reaches its own.
    walk.inOwners = walk.owner == 0;
    int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string at;
    // Takes one component per pass, up to the next slash: "/a//./b" yields a and b, skipping the
    // empty and "." names. The loop stops once a step fails and leaves fd at -1.
    for (size_t from = 1; fd >= 0 && from <= folder.size();) {
        const size_t to = std::min(folder.find('/', from), folder.size());
        const std::string name = folder.substr(from, to - from);
        from = to + 1;
        if (name.empty() || name == ".") {
            continue;
        }
        at += "/" + name;
        const int next = EnterFolder(fd, name, at, walk);
        ::close(fd);
        fd = next;
    }
    // A folder reached only through root's folders, such as one that root owns walked for a user,
    // is not the owner's and is refused.
    if (fd >= 0 && !walk.inOwners) {
        walk.reason = HistoryReason(EHistoryReason::AnotherUsers, folder);
        ::close(fd);
        fd = -1;
    }
    m_handle = fd;
    m_bOpen = fd >= 0;
    m_bMissing = walk.missing;
    // The reason is empty exactly when the folder is open.
    m_reason = m_bOpen ? std::string{} : walk.reason;
}

CHistoryFolder::~CHistoryFolder() {
    if (m_handle >= 0) {
        ::close(static_cast<int>(m_handle));
    }
}

std::string CHistoryFolder::PathOf(const char* name) const {
    return m_path + "/" + name;
}

// Returns -1 when the file is absent, a link, not a regular file, another user's, or cannot be
// stat'ed.
int64_t CHistoryFolder::FileSize(const char* name) const {
    std::string reason;
    const int fd =
        OpenFileIn(static_cast<int>(m_handle), m_path, name, O_RDONLY, static_cast<uid_t>(m_owner),
                   static_cast<gid_t>(m_group), false, reason);
    if (fd < 0) {
        return -1;
    }
    struct stat status {};
    const int64_t size = ::fstat(fd, &status) == 0 ? int64_t{status.st_size} : -1;
    ::close(fd);
    return size;
}

// O_APPEND makes each write land at the current end, even if another writer appended meanwhile.
// The file is created as the owner's when missing.
bool CHistoryFolder::Append(const char* name, const std::string& bytes, std::string& reason) const {
    const int fd =
        OpenFileIn(static_cast<int>(m_handle), m_path, name, O_RDWR | O_APPEND,
                   static_cast<uid_t>(m_owner), static_cast<gid_t>(m_group), true, reason);
    if (fd < 0) {
        return false;
    }
    std::string whole = bytes;
    struct stat status {};
    char last = '\n';
    // If the file does not end in a newline, one is put first so the new bytes start their own
    // line: for "abc" (size 3) the byte at offset 2 is 'c'. An empty file or a failed read leaves
    // the bytes as given.
    if (::fstat(fd, &status) == 0 && status.st_size > 0 &&
        ::pread(fd, &last, 1, status.st_size - 1) == 1 && last != '\n') {
        whole.insert(whole.begin(), '\n');
    }
    const ssize_t written = ::write(fd, whole.data(), whole.size());
    // A short write sets no errno, so it is reported as ENOSPC; errno is taken before close can
    // change it.
    const int error = written < 0 ? errno : ENOSPC;
    ::close(fd);
    if (written != static_cast<ssize_t>(whole.size())) {
        reason = SystemReason(PathOf(name), error);
        return false;
    }
    return true;
}

// Both names are relative to the folder's descriptor, and renameat replaces an existing target. No
// link or owner check is made here.
bool CHistoryFolder::Rename(const char* from, const char* to) const {
    const int fd = static_cast<int>(m_handle);
    return ::renameat(fd, from, fd, to) == 0;
}

// Gives true with empty contents and an empty reason when the file does not exist, and false with
// a reason for any other open or read failure.
bool CHistoryFolder::ReadTail(const char* name, size_t maxBytes, std::string& contents,
                              std::string& reason) const {
    contents.clear();
    bool missing = false;
    const int fd =
        OpenFileIn(static_cast<int>(m_handle), m_path, name, O_RDONLY, static_cast<uid_t>(m_owner),
                   static_cast<gid_t>(m_group), false, reason, &missing);
    if (fd < 0) {
        if (missing) {
            reason.clear();  // nothing recorded yet
        }
        return missing;
    }
    struct stat status {};
    const int64_t size = ::fstat(fd, &status) == 0 ? int64_t{status.st_size} : 0;
    // Reads only the last maxBytes: size 1000 with maxBytes 300 gives start 700 and a 300-byte
    // read.
    const int64_t start = size > static_cast<int64_t>(maxBytes) ? size - int64_t(maxBytes) : 0;
    contents.resize(static_cast<size_t>(size - start));
    size_t got = 0;
    while (got < contents.size()) {
        const ssize_t n = ::pread(fd, contents.data() + got, contents.size() - got,
                                  start + static_cast<int64_t>(got));
        if (n <= 0) {
            if (n < 0) {
                reason = SystemReason(PathOf(name), errno);
                ::close(fd);
                return false;
            }
            break;  // cut short meanwhile
        }
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    contents.resize(got);
    if (start > 0) {
        // The first line was cut by the window: it begins after the first line end.
        const size_t lineEnd = contents.find('\n');
        // With no line end at all, the whole window is one partial line and is dropped.
        contents.erase(0, lineEnd == std::string::npos ? contents.size() : lineEnd + 1);
    }
    return true;
}

// Trims the file to its last whole lines within maxBytes. The tail is written to a fresh name.new,
// which is then renamed over the file, so any failure before the rename leaves the original as it
// was.
bool CHistoryFolder::KeepTail(const char* name, size_t maxBytes) const {
    std::string tail;
    std::string reason;
    if (!ReadTail(name, maxBytes, tail, reason)) {
        return false;
    }
    const std::string temporary = std::string(name) + ".new";
    ::unlinkat(static_cast<int>(m_handle), temporary.c_str(), 0);
    if (!Append(temporary.c_str(), tail, reason)) {
        return false;
    }
    return Rename(temporary.c_str(), name);
}

CHistoryLock::CHistoryLock(const CHistoryFolder& folder, const char* name, int maxWaitMs) {
    if (!folder.IsOpen()) {
        return;
    }
    std::string reason;
    // The lock file is the owner's, as the history is.
    const int fd = OpenFileIn(static_cast<int>(folder.m_handle), folder.m_path, name, O_RDWR,
                              static_cast<uid_t>(folder.m_owner),
                              static_cast<gid_t>(folder.m_group), true, reason);
    if (fd < 0) {
        return;
    }
    m_handle = fd;
    // Tries without blocking every 5 ms until the deadline, and maxWaitMs 0 makes one try. Running
    // out of time, or any error other than EWOULDBLOCK, stops the loop with m_bHeld false.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxWaitMs);
    while (!(m_bHeld = ::flock(fd, LOCK_EX | LOCK_NB) == 0) && errno == EWOULDBLOCK &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

CHistoryLock::~CHistoryLock() {
    if (m_handle >= 0) {
        ::close(static_cast<int>(m_handle));  // lets go of the lock too
    }
}
