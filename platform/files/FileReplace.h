#pragma once
// Replacing a file's whole content so that nothing is ever half written: the new
// content goes into a new file beside the old one, reaches the disk, and is
// renamed over it. A reader, a crash or a full disk leaves either the old or the
// new whole file.
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

// Replaces the file at `path` by one holding exactly `content`; when `path` is a
// link, the file it leads to is replaced and the link stays. The new file keeps
// the permission bits of the file it replaces, and its owner and group when run as
// root; a file that did not exist gets `mode` less the umask. False, with errno
// set, when the file was not replaced; no temporary file is left behind then.
// Callers that read the file first and write it back hold a lock around both.
bool ReplaceFileContent(const std::string& path, std::string_view content, mode_t mode = 0666);

} // namespace platform
