#include "platform/files/WholeWrite.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/UniqueFd.h"
#include "platform/files/WriteAll.h"

namespace platform {

namespace {

// Holds the file's flock while an append and its undoing run, so that another
// run's line never lands between them. A file system without locks still appends.
class AppendLock {
public:
    explicit AppendLock(int fd) : fd_(fd)
    {
        while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {}
    }
    ~AppendLock() { flock(fd_, LOCK_UN); }
    AppendLock(const AppendLock&) = delete;
    AppendLock& operator=(const AppendLock&) = delete;

private:
    int fd_;
};

} // namespace

NewFileResult WriteNewFile(const std::string& path, const void* data, std::size_t size)
{
    UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.Valid()) return errno == EEXIST ? NewFileResult::NameTaken : NewFileResult::Failed;
    bool whole = WriteAll(fd.Get(), data, size);
    // A network file system may report the full disk only when the file closes.
    whole = close(fd.Release()) == 0 && whole;
    if (whole) return NewFileResult::Written;
    unlink(path.c_str());
    return NewFileResult::Failed;
}

bool AppendWhole(const std::string& path, const void* data, std::size_t size)
{
    if (size == 0) return true;
    const UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!fd.Valid()) return false;
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const AppendLock lock(fd.Get());
    // The end before this append, taken under the lock: what to cut back to.
    if (fstat(fd.Get(), &st) != 0) return false;
    if (WriteAll(fd.Get(), data, size)) return true;
    while (ftruncate(fd.Get(), st.st_size) != 0 && errno == EINTR) {}
    return false;
}

} // namespace platform
