#pragma once
// Diagnostics written whole or not at all: a file that a full disk or a size limit
// cuts short is worse than none, since it looks like what was sent or read. Both
// writes are private to the user (mode 0600), never go through a link and never
// wait on a pipe planted under the name.
#include <cstddef>
#include <string>

namespace platform {

enum class NewFileResult {
    Written,   // the file holds exactly the bytes
    NameTaken, // something of that name is there already; nothing was touched
    Failed,    // not written; nothing of it is left
};

// Creates the file `path`, which must not exist yet, holding exactly `size` bytes.
// A file that cannot be written and closed whole is removed again.
NewFileResult WriteNewFile(const std::string& path, const void* data, std::size_t size);

// Appends exactly `size` bytes to the regular file `path` (made when missing), or
// nothing: an append cut short is cut off again. Appends of concurrent processes
// through this function never mix.
bool AppendWhole(const std::string& path, const void* data, std::size_t size);

} // namespace platform
