/*
 * Implements CPackageFile on POSIX over a raw file descriptor kept in m_handle. Open takes the
 * descriptor non-blocking, checks with fstat that it is a regular file, then clears O_NONBLOCK; a
 * failed open records errno and maps it to an EPackageOpenError. GetLength and ChangeStamp ask
 * fstat about the open descriptor and answer -1 when it is closed or fstat fails. ReadAt loops
 * pread at absolute offsets, so it neither uses nor moves a file position. Close, which Open and
 * the destructor also call, resets the handle to kNoHandle.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "package/PackageFile.h"

namespace {
int Descriptor(intptr_t handle) {
    return static_cast<int>(handle);
}

EPackageOpenError OpenErrorFor(int error) {
    switch (error) {
        case ENOENT:
        // ENOTDIR means a folder on the path is not a folder, so the file named cannot be there.
        case ENOTDIR:
            return EPackageOpenError::NotFound;
        case EACCES:
        case EPERM:
            return EPackageOpenError::AccessDenied;
        case ENAMETOOLONG:
            return EPackageOpenError::NameTooLong;
        default:
            return EPackageOpenError::Other;
    }
}
}  // namespace

CPackageFile::~CPackageFile() {
    Close();
}

bool CPackageFile::Open(const std::string& path, bool /*denyWrites*/) {
    Close();
    // Non-blocking, so that a FIFO without a writer is refused instead of holding the caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        m_lastSystemError = static_cast<unsigned long>(errno);
        m_lastError = OpenErrorFor(errno);
        return false;
    }
    struct stat st {};
    // A failing fstat is reported as NotRegularFile too, with no system error, so
    // LastSystemErrorText stays empty.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        m_lastError = EPackageOpenError::NotRegularFile;
        m_lastSystemError = 0;
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_handle = fd;
    m_lastError = EPackageOpenError::None;
    m_lastSystemError = 0;
    return true;
}

int64_t CPackageFile::GetLength() const {
    struct stat st {};
    if (!IsOpen() || ::fstat(Descriptor(m_handle), &st) != 0) {
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

int64_t CPackageFile::ReadAt(int64_t offset, uint8_t* buffer, size_t count) const {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(Descriptor(m_handle), buffer + done, count - done,
                                  static_cast<off_t>(offset + static_cast<int64_t>(done)));
        // An interrupted read is retried at the same position. A return of 0 is the end of the
        // file and gives a short count.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t CPackageFile::ChangeStamp() const {
    struct stat st {};
    if (!IsOpen() || ::fstat(Descriptor(m_handle), &st) != 0) {
        return -1;
    }
    // Nanoseconds of the last modification; for example, 2 s and 5 ns give 2000000005.
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void CPackageFile::Close() {
    if (IsOpen()) {
        ::close(Descriptor(m_handle));
        m_handle = kNoHandle;
    }
}
