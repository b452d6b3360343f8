#pragma once
// A read-only view of a regular file's bytes in place, in the system's file cache,
// for a sender that hands them on without reading them itself: no copy of the file
// is made, so no new memory is written for it. Every page is read in before Map
// returns.
//
// A file mapped this way can shrink under the view. The process does not die of
// it: a page that is gone when it is read reads as zeros from then on and the view
// remembers it (LostPages); the kernel itself reports such a page to a system call
// as a bad address. Whoever used the bytes checks afterwards that the file stayed
// the same before trusting what went out.
#include <cstdint>

namespace platform {

class FileView {
public:
    enum class Status {
        Mapped,
        Failed,  // the file cannot be viewed in place (the caller reads it instead)
        Shorter, // the file is shorter than the length asked for
    };

    FileView() = default;
    ~FileView();
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;

    // Views the first `length` bytes (more than 0) of the regular file open as `fd`,
    // which stays open while the view lives. Anything viewed before is let go first.
    Status Map(int fd, uint64_t length);
    void Release();

    const uint8_t* Data() const { return data_; }
    uint64_t Size() const { return size_; }
    // True once a page of the view was gone when it was read.
    bool LostPages() const;

    // When the `size` bytes at `data` lie inside a live view: the descriptor it was
    // made from and their offset in the file, so that a sender may have the system
    // copy them from the file itself (they are the same bytes).
    static bool Locate(const void* data, uint64_t size, int* fd, uint64_t* offset);

private:
    uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
    int slot_ = -1;
};

} // namespace platform
