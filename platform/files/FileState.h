#pragma once
// What an open file looks like at one moment (its kind, permissions and length),
// and enough of it that a reader can tell afterwards
// whether it changed under it: the same file (device and inode), the same length
// and the same modification and change times. A rewrite of the same length still
// moves the times.
#include <cstdint>

namespace platform {

struct FileState {
    bool regular = false;
    bool directory = false;
    uint32_t permissions = 0; // the mode's permission bits (07777)
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    int64_t changedSeconds = 0;
    int64_t changedNanoseconds = 0;

    bool operator==(const FileState&) const = default;
};

// The state of the file open as `fd`; false when it cannot be read.
bool ReadFileState(int fd, FileState* state);

} // namespace platform
