#pragma once
// Files the program reads for itself: its settings, the registry files. Whatever
// sits at such a name (left by the user, a tool or another user) must neither hang
// a run nor fill its memory: the file is opened without blocking, must be a regular
// file once open (a link to one is fine: users keep such files as links) and is
// read up to a size limit. Anything else is read as missing, and one line on
// standard error names the file and what is wrong with it.
#include <cstdint>
#include <string>

namespace platform {

inline constexpr uint64_t kOwnFileMaxSize = 4u * 1024u * 1024u;

enum class OwnFileStatus {
    Read,     // the whole file is in the text
    Missing,  // no file of that name (nor its folder)
    Unusable, // not a regular file, larger than the limit or unreadable; reported
};

// Reads the whole file at `path` into `text` (emptied unless Read).
OwnFileStatus ReadOwnFile(const std::string& path, std::string& text, uint64_t maxSize = kOwnFileMaxSize);

// The same for a file already open as `fd` (read from its start), named `path` in
// the report; Missing is never the answer.
OwnFileStatus ReadOpenOwnFile(int fd, const std::string& path, std::string& text, uint64_t maxSize = kOwnFileMaxSize);

} // namespace platform
