/*
 * Claims a host number N from 2 to 254 by taking a non-blocking exclusive flock on the file N.lock
 * in a lock folder shared by all processes. Each number is tried once, starting at a random one
 * and wrapping around. The open descriptor holds the lock for the object's life, and the
 * destructor releases N by closing it.
 */
#include "LoopbackAddress.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace harness {

namespace {
constexpr int kFirstHost = 2;
constexpr int kLastHost = 254;
} // namespace

std::string LoopbackLockDir()
{
    const char* dir = std::getenv("ZENTAG_LOOPBACK_LOCK_DIR");
    if (dir != nullptr && *dir != '\0') return dir;
    return "/tmp/zentag-loopback-locks";
}

LoopbackAddress::LoopbackAddress()
{
    const std::string dir = LoopbackLockDir();
    // The umask can strip bits from mkdir's mode, so chmod sets the sticky, world-writable mode
    // again; only the process that made the folder does this.
    if (::mkdir(dir.c_str(), 01777) == 0) ::chmod(dir.c_str(), 01777);
    // Start at a random host so that parallel tests rarely contend for one lock.
    std::random_device seed;
    const int span = kLastHost - kFirstHost + 1;
    const int offset = static_cast<int>(seed() % static_cast<unsigned>(span));
    for (int i = 0; i < span; ++i) {
        // With offset 250, i = 0 gives 252, and i = 3 wraps to (253 % 253) + 2 = 2.
        const int n = kFirstHost + (offset + i) % span;
        const std::string path = dir + "/" + std::to_string(n) + ".lock";
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) continue;
        ::fchmod(fd, 0666);
        // LOCK_NB skips a number another process holds instead of waiting for it.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            lockFd_ = fd;
            number_ = n;
            text_ = "127.0.0." + std::to_string(n);
            return;
        }
        ::close(fd);
    }
    throw std::runtime_error("no free loopback address in " + dir);
}

LoopbackAddress::~LoopbackAddress()
{
    if (lockFd_ >= 0) ::close(lockFd_);
}

} // namespace harness
