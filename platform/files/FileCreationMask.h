#pragma once
// The process's umask, read without changing it (umask() can only be read by
// setting it, which races with any other thread making a file at that moment).
#include <sys/types.h>

namespace platform {

// The file-mode creation mask (e.g. 022).
mode_t FileCreationMask();

// The mode a new file made with `requested` gets: `requested` less the umask.
inline mode_t ModeOfNewFile(mode_t requested) { return requested & ~FileCreationMask() & 07777; }

} // namespace platform
