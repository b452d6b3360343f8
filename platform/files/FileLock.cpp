#include "platform/files/FileLock.h"

#include "platform/process/Diagnostic.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

namespace platform {

bool LockExclusiveWithin(int fd, std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

FileLock::FileLock(const std::string& path, std::chrono::milliseconds wait)
    : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666))
{
    // A FIFO or a device in the lock file's place is no lock: it could be shared
    // with anyone, or not lockable at all.
    struct stat st {};
    if (fd_.Valid() && (fstat(fd_.Get(), &st) != 0 || !S_ISREG(st.st_mode))) {
        ReportCause(path, "it is not a regular file");
        fd_.Reset();
    }
    held_ = fd_.Valid() && LockExclusiveWithin(fd_.Get(), wait);
}

} // namespace platform
