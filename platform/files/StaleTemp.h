#pragma once
// What a killed writer left beside the files it replaces: SIGKILL cannot be caught,
// so a run killed while it wrote the temporary file of a settings or registry store
// or of a saved file leaves that file behind. The next writer there removes it.
//
// Every such temporary file is locked (flock, exclusive) by its writer for as long
// as it writes it; the lock goes with the writer's process. A temporary file is
// stale when it is the running user's regular file, nobody holds its lock, and it
// was last written more than a minute ago.
#include <string>

namespace platform {

// Removes the stale files in `folder` named `prefix`, six letters or digits, then
// `suffix` (the names mkstemps and ReplaceFileContent give them). Nothing else in
// the folder is touched.
void RemoveStaleWriterFiles(const std::string& folder, const std::string& prefix, const std::string& suffix);

// Takes the writer's lock on a temporary file it has just made. False when the
// lock cannot be had (it is then not the caller's file to write).
bool LockWriterFile(int fd);

} // namespace platform
