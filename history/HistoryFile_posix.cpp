#include "history/HistoryFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string Reason(int error) {
    return std::strerror(error);
}

}  // namespace

std::string UserHistoryFolder() {
    // Only an absolute XDG_STATE_HOME counts (the base directory rules ignore a relative one).
    const std::string state = Environment("XDG_STATE_HOME");
    if (!state.empty() && state.front() == '/') {
        return state + "/kestrix-update";
    }
    const std::string home = Environment("HOME");
    return home.empty() ? std::string{} : home + "/.local/state/kestrix-update";
}

bool MakeHistoryFolder(const std::string& folder, std::string& reason) {
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') {
            continue;
        }
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            reason = part + ": " + Reason(errno);
            return false;
        }
    }
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        reason = folder + ": " + Reason(ENOTDIR);
        return false;
    }
    return true;
}

int64_t HistoryFileSize(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? int64_t{status.st_size} : -1;
}

bool AppendToHistoryFile(const std::string& path, const std::string& bytes, std::string& reason) {
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        reason = path + ": " + Reason(errno);
        return false;
    }
    std::string whole = bytes;
    struct stat status {};
    char last = '\n';
    if (::fstat(fd, &status) == 0 && status.st_size > 0 &&
        ::pread(fd, &last, 1, status.st_size - 1) == 1 && last != '\n') {
        whole.insert(whole.begin(), '\n');
    }
    const ssize_t written = ::write(fd, whole.data(), whole.size());
    const int error = errno;
    ::close(fd);
    if (written != static_cast<ssize_t>(whole.size())) {
        reason = path + ": " + Reason(written < 0 ? error : ENOSPC);
        return false;
    }
    return true;
}

bool RenameHistoryFile(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool ReadHistoryFile(const std::string& path, std::string& contents) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    contents.clear();
    char buffer[65536];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        contents.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return got == 0;
}

CHistoryLock::CHistoryLock(const std::string& path, int maxWaitMs) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    m_handle = fd;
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
