#pragma once
// A private copy of a file's bytes in memory, for a reader that works on them
// itself (platform/files/FileView is the way for a sender that only hands them on), in a
// PopulatedBlock: a large file would otherwise fault its pages in one at a time.
#include "platform/memory/PopulatedBlock.h"

#include <cstdint>

namespace platform {

class FileMemoryCopy {
public:
    enum class Status {
        Copied,
        NoMemory,   // no block of that length could be had
        Unreadable, // a read failed; errno holds its error
        Short,      // the file ended before the length asked for
    };

    FileMemoryCopy() = default;
    ~FileMemoryCopy();
    FileMemoryCopy(const FileMemoryCopy&) = delete;
    FileMemoryCopy& operator=(const FileMemoryCopy&) = delete;

    // Copies the first `length` bytes (more than 0) of the file open as `fd`; the
    // descriptor's position is neither used nor moved. Anything copied before is let
    // go first, and nothing is kept unless the whole length was read.
    Status Read(int fd, uint64_t length);
    void Release();
    // Zeroes the copied bytes (a secret's) so that nothing of them is let go of.
    void Wipe();

    const uint8_t* Data() const { return data_; }
    uint64_t Size() const { return size_; }

private:
    PopulatedBlock block_;
    uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
};

} // namespace platform
