#pragma once
// Exclusive flock locks between processes, with a bounded wait: a holder that
// hangs makes the others give up instead of hanging with it. flock belongs to the
// open file, so a process that dies releases what it held.
#include <chrono>
#include <string>

#include "platform/files/UniqueFd.h"

namespace platform {

// Takes the exclusive flock of the open file `fd`, waiting at most `wait` (wall
// clock). False when the wait ran out or the file cannot be locked at all.
bool LockExclusiveWithin(int fd, std::chrono::milliseconds wait);

// The exclusive flock of a lock file, held while the object lives. The lock file
// stays on disk: removing it would let a later process lock a new file of that
// name while an earlier one still holds the old.
class FileLock {
public:
    // Opens `path` (created when missing, mode 0666 less the umask, never through a
    // link, never blocking in open) and waits at most `wait` for its lock; Held()
    // tells whether it is ours. What is not a regular file is never held, and is
    // named on standard error.
    FileLock(const std::string& path, std::chrono::milliseconds wait);
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Held() const { return held_; }

private:
    UniqueFd fd_;
    bool held_ = false;
};

} // namespace platform
