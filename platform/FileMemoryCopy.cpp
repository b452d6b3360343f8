#include "platform/FileMemoryCopy.h"

#include <cerrno>
#include <cstddef>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {
namespace {

// One read takes at most this much, well below what a single read may return.
constexpr uint64_t kReadStep = 1u << 30;

} // namespace

FileMemoryCopy::~FileMemoryCopy() { Release(); }

void FileMemoryCopy::Release()
{
    if (data_ != nullptr) munmap(data_, static_cast<size_t>(size_));
    data_ = nullptr;
    size_ = 0;
}

FileMemoryCopy::Status FileMemoryCopy::Read(int fd, uint64_t length)
{
    Release();
    if (fd < 0 || length == 0) {
        errno = EINVAL;
        return Status::Unreadable;
    }
    if (length > SIZE_MAX) return Status::NoMemory;
    // MAP_POPULATE makes every page before the read. No huge pages: on a busy
    // system the kernel may spend seconds compacting memory to find them.
    void* block = mmap(nullptr, static_cast<size_t>(length), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (block == MAP_FAILED) return Status::NoMemory;
    data_ = static_cast<uint8_t*>(block);
    size_ = length;

    uint64_t got = 0;
    while (got < length) {
        const uint64_t want = length - got < kReadStep ? length - got : kReadStep;
        const ssize_t n = pread(fd, data_ + got, static_cast<size_t>(want), static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            Release();
            errno = error;
            return Status::Unreadable;
        }
        if (n == 0) {
            Release();
            return Status::Short;
        }
        got += static_cast<uint64_t>(n);
    }
    return Status::Copied;
}

} // namespace platform
