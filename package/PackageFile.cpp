/*
 * Wraps one POSIX read-only file descriptor, with -1 meaning closed. Open replaces any file
 * already held, ReadAt reads at absolute offsets, and the destructor closes the descriptor.
 */
#include "package/PackageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

CPackageFile::~CPackageFile() {
    Close();
}

bool CPackageFile::Open(const std::string& path) {
    Close();
    // O_CLOEXEC keeps the descriptor out of any program started with exec.
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        return false;
    }
    struct stat st {};
    // A directory opens on Linux but is no package.
    if (::fstat(m_fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        Close();
        return false;
    }
    return true;
}

int64_t CPackageFile::GetLength() const {
    // fstat runs on each call, so the length is the file's current size, not its size when opened.
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

int64_t CPackageFile::ReadAt(int64_t offset, uint8_t* buffer, size_t count) const {
    size_t done = 0;
    while (done < count) {
        // pread leaves the descriptor's position alone, so callers need no seek; interrupted reads
        // are retried.
        const ssize_t n = ::pread(m_fd, buffer + done, count - done, offset + done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        // At end of file the count read so far, possibly short, is returned.
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

void CPackageFile::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
