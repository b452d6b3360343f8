#pragma once
// Files the program reads for itself: its settings, the registry files. Whatever
// sits at such a name (left by the user, a tool or another user) must neither hang
// a run nor fill its memory: the file is opened without blocking, must be a regular
// file once open (a link to one is fine: users keep such files as links) and is
// read up to a size limit. The user's own files (the settings, HKCU.reg) decide
// what the program does for the user (certificate checks among it), so they count
// only when they belong to the user or root and no other user may write to them.
// Anything else is read as missing, and one line on standard error names the file
// and what is wrong with it.
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

inline constexpr uint64_t kOwnFileMaxSize = 4u * 1024u * 1024u;

enum class OwnFileOwner {
    User,    // the user's own file: the user's or root's, writable by nobody else
    Machine, // the machine's file (HKLM.reg): whoever the installer made its owner
};

enum class OwnFileStatus {
    Read,     // the whole file is in the text
    Missing,  // no file of that name (nor its folder)
    Unusable, // not a regular file, larger than the limit, unreadable or (a user's
              // file) another user's or writable by others; reported
};

// Reads the whole file at `path` into `text` (emptied unless Read).
OwnFileStatus ReadOwnFile(const std::string& path, std::string& text, uint64_t maxSize = kOwnFileMaxSize,
                          OwnFileOwner owner = OwnFileOwner::User);

// The same for a file already open as `fd` (read from its start), named `path` in
// the report; Missing is never the answer.
OwnFileStatus ReadOpenOwnFile(int fd, const std::string& path, std::string& text, uint64_t maxSize = kOwnFileMaxSize,
                              OwnFileOwner owner = OwnFileOwner::User);

// Why a user's own file with these attributes is not to be read by user `user`
// ("ignored: ..."); empty when it may be.
std::string UserFileProblem(const struct stat& file, uid_t user);

} // namespace platform
