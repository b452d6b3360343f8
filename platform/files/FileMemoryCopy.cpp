/*
 * Copies a prefix of a file into a PopulatedBlock with positioned reads. data_ and size_ point
 * into the block only while a full copy is held; Release resets all three, and Read calls it
 * first.
 */
#include "platform/files/FileMemoryCopy.h"

#include <cerrno>
#include <cstddef>
#include <unistd.h>

#include "platform/memory/SecureClear.h"

namespace platform {
namespace {

// One read takes at most this much, well below what a single read may return.
constexpr uint64_t kReadStep = 1u << 30;

} // namespace

FileMemoryCopy::~FileMemoryCopy() { Release(); }

void FileMemoryCopy::Release()
{
    block_ = PopulatedBlock();
    data_ = nullptr;
    size_ = 0;
}

void FileMemoryCopy::Wipe() { SecureClear(data_, static_cast<size_t>(size_)); }

FileMemoryCopy::Status FileMemoryCopy::Read(int fd, uint64_t length)
{
    Release();
    if (fd < 0 || length == 0) {
        errno = EINVAL;
        return Status::Unreadable;
    }
    // Only possible where size_t is narrower than 64 bits, where no such block could be allocated.
    if (length > SIZE_MAX) return Status::NoMemory;
    block_ = PopulatedBlock(static_cast<size_t>(length));
    if (block_.Empty()) return Status::NoMemory;
    data_ = static_cast<uint8_t*>(block_.Data());
    size_ = length;

    uint64_t got = 0;
    while (got < length) {
        // Each pread asks for at most 1 GiB, so a 3 GiB length takes at least three reads.
        const uint64_t want = length - got < kReadStep ? length - got : kReadStep;
        const ssize_t n = pread(fd, data_ + got, static_cast<size_t>(want), static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is saved before the clearing and release, which could change it, so the caller
            // sees the read's own error.
            const int error = errno;
            SecureClear(data_, static_cast<size_t>(got));
            Release();
            errno = error;
            return Status::Unreadable;
        }
        if (n == 0) {
            // The bytes already read are zeroed before the block is let go, as on a failed read.
            SecureClear(data_, static_cast<size_t>(got));
            Release();
            return Status::Short;
        }
        got += static_cast<uint64_t>(n);
    }
    return Status::Copied;
}

} // namespace platform
