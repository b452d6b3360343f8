#pragma once
// The folders that every user of the machine writes into (the lock and spool
// folders of the system image, like /tmp) and the files below them. Another user
// may have planted anything there, so a folder is used only when it is trusted:
// not a link, owned by root or by the running user, and sticky when others may
// write to it (so that nobody can remove or rename another user's file). Files are
// opened below the open folder, never through a link, never blocking in open, and
// only as regular files. Every refusal is said in one line on standard error that
// names the folder or file and what is wrong with it.
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/UniqueFd.h"

namespace platform {

// Why a folder with these attributes is not to be trusted by user `user`; empty when
// it is.
std::string SharedFolderProblem(const struct stat& folder, uid_t user);

// Opens the shared folder at `path`, making it (mode 1777, parents as needed) when
// missing. Not Valid when it cannot be opened or is not trusted.
UniqueFd OpenSharedFolder(const std::string& path);

// Opens the file `name` in the open shared folder `folder` (whose path is
// `folderPath`, for the report) with `flags` (O_CREAT with `mode` and an access mode
// among them); a file with no write access for us is opened read-only when
// `readOnlyFallback` says so. Not Valid when it cannot be opened or is not a regular
// file; `readOnly` tells whether the read-only fallback was taken.
UniqueFd OpenSharedFile(int folder, const std::string& folderPath, const std::string& name, int flags, mode_t mode,
                        bool readOnlyFallback, bool* readOnly = nullptr);

} // namespace platform
