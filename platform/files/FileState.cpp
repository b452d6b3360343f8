/*
 * Copies one fstat of an open descriptor into a FileState, widening each field to a fixed-width
 * type so that two states compare with ==.
 */
#include "platform/files/FileState.h"

#include <sys/stat.h>

namespace platform {

bool ReadFileState(int fd, FileState* state)
{
    struct stat st {};
    // A negative descriptor or a null state returns false without calling fstat, and the state is
    // left unchanged.
    if (fd < 0 || state == nullptr || fstat(fd, &st) != 0) return false;
    state->regular = S_ISREG(st.st_mode);
    state->directory = S_ISDIR(st.st_mode);
    state->permissions = static_cast<uint32_t>(st.st_mode & 07777);
    state->device = static_cast<uint64_t>(st.st_dev);
    state->inode = static_cast<uint64_t>(st.st_ino);
    state->size = static_cast<int64_t>(st.st_size);
    state->modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    state->modifiedNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    state->changedSeconds = static_cast<int64_t>(st.st_ctim.tv_sec);
    state->changedNanoseconds = static_cast<int64_t>(st.st_ctim.tv_nsec);
    return true;
}

} // namespace platform
