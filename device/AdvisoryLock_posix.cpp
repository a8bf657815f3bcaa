#include "device/AdvisoryLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace {
EHidOpenError OpenErrorFromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ENXIO:
        case ENODEV:
            return EHidOpenError::NotFound;
        case EACCES:
        case EPERM:
            return EHidOpenError::AccessDenied;
        default:
            return EHidOpenError::Other;
    }
}

int OpenRetrying(const std::string& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}
}  // namespace

CAdvisoryLock::~CAdvisoryLock() {
    ::close(m_fd);  // drops the lock
}

std::unique_ptr<CAdvisoryLock> CAdvisoryLock::Take(const std::string& path, EHidAccess access,
                                                   bool create, EHidOpenError& error) {
    // Read-only is enough for flock, and never disturbs what is opened (a hidraw node). A lock
    // file is made where it is missing, and never through a link; one that exists but that
    // this user may not write (left by another user) is locked through a read-only descriptor.
    const int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = create ? OpenRetrying(path, flags | O_RDWR | O_CREAT | O_NOFOLLOW) : -1;
    const int createError = errno;
    if (!create || (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))) {
        fd = OpenRetrying(path, flags | O_RDONLY | (create ? O_NOFOLLOW : 0));
        if (fd < 0 && create && errno == ENOENT) {
            errno = createError;  // missing, and may not be made here: that is the reason
        }
    }
    if (fd < 0) {
        error = OpenErrorFromErrno(errno);
        return nullptr;
    }
    const int operation = (access == EHidAccess::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    int locked;
    do {
        locked = ::flock(fd, operation);
    } while (locked < 0 && errno == EINTR);
    if (locked < 0) {
        error = errno == EWOULDBLOCK ? EHidOpenError::Busy : EHidOpenError::Other;
        ::close(fd);
        return nullptr;
    }
    error = EHidOpenError::None;
    return std::unique_ptr<CAdvisoryLock>(new CAdvisoryLock(fd));
}
