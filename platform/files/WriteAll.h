#pragma once
// The one loop that writes a buffer whole to a descriptor.
#include <cstddef>

namespace platform {

// Writes all `size` bytes to `fd`, going on after an interrupted call. False when a
// write fails; a write that takes nothing leaves errno at ENOSPC, as a full disk does.
bool WriteAll(int fd, const void* data, std::size_t size);

} // namespace platform
