/*
 * Takes an exclusive flock by trying without blocking every 5 ms until the wait has passed.
 * FileLock opens the file, creating it if needed and never through a link, and keeps whether the
 * lock was won.
 */
#include "platform/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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
    : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666))
{
    held_ = fd_.Valid() && LockExclusiveWithin(fd_.Get(), wait);
}

} // namespace platform
