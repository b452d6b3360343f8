#pragma once
// A file descriptor owned by one object: closed when the object ends or is given
// another one, unless released first. Header-only, so that the stand-ins of the
// outside libraries can use it without linking the platform library.
#include <fcntl.h>
#include <unistd.h>

namespace platform {

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) Reset(other.Release());
        return *this;
    }

    // A descriptor of its own on the same open file (close-on-exec); not Valid when
    // none could be made.
    static UniqueFd Duplicate(int fd) { return UniqueFd(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1); }

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Stops owning the descriptor and returns it.
    int Release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held (if any) and takes `fd`.
    void Reset(int fd = -1)
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

} // namespace platform
