#pragma once
// The folders that every user of the machine writes into (the lock and spool
// folders of the system image, like /tmp) and the files below them. Another user
// may have planted anything there, so a folder is used only when it is trusted:
// not a link, owned by root or by the running user, and sticky when others may
// write to it (so that nobody can remove or rename another user's file). Files are
// opened below the open folder, never through a link, never blocking in open, and
// only as regular files. Every refusal is said in one line on standard error that
// names the folder or file and what is wrong with it.
//
// A missing shared folder is made by root only: one that a user made would be that
// user's, and no other user's run could trust it. A user makes one only below a
// folder of its own that nobody else may write to (a system image of its own),
// where no other user's run could be looking for it.
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/files/UniqueFd.h"

namespace platform {

// Why a folder with these attributes is not to be trusted by user `user`; empty when
// it is.
std::string SharedFolderProblem(const struct stat& folder, uid_t user);

// Whether the running user `user` may make a missing shared folder in the folder
// with these attributes.
bool MayMakeSharedFolderIn(const struct stat& parent, uid_t user);

// Opens the shared folder at `path`, making it (mode 1777, parents as needed) when
// missing and the running user may (above). Not Valid when it cannot be opened or is
// not trusted; a missing one that the user may not make is named with `maker`, the
// command by which root makes it.
UniqueFd OpenSharedFolder(const std::string& path, const std::string& maker);

// Opens the file `name` in the open shared folder `folder` (whose path is
// `folderPath`, for the report) with `flags` (an access mode, and O_CREAT with
// `mode` to make a missing file). Not Valid when it cannot be opened or is not a
// regular file. `created` tells whether this call made the file: one that was
// already there may be anyone's.
UniqueFd OpenSharedFile(int folder, const std::string& folderPath, const std::string& name, int flags, mode_t mode,
                        bool* created = nullptr);

} // namespace platform
