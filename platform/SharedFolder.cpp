/*
 * Opens shared folders, and files in them, only after checking what is actually there.
 * OpenSharedFolder opens the path as a directory without following a link and makes the folder
 * when it is missing. It then checks the opened folder with SharedFolderProblem, and any refusal
 * is reported and gives a descriptor that is not Valid. OpenSharedFile opens names relative to
 * that descriptor with openat, so the folder that was checked is the one used.
 */
#include "platform/SharedFolder.h"

#include "platform/Diagnostic.h"
#include "platform/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// O_DIRECTORY with O_NOFOLLOW makes open fail on anything but a real folder, a link to one
// included.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

void ReportFolder(const std::string& path, const std::string& problem)
{
    ReportCause(path, "shared folder not used: " + problem);
}

// The folder is missing: makes it, sticky and writable by all as /tmp, through the
// descriptor of what was made, so a link put in its place is never changed.
UniqueFd MakeSharedFolder(const std::string& path)
{
    const std::string parent = ParentFolder(path);
    if (!parent.empty() && !CreateFolders(parent)) return UniqueFd();
    // A failed mkdir, for instance because the folder appeared meanwhile, still goes on to the
    // open; only a folder made here gets its mode changed.
    const bool made = mkdir(path.c_str(), 0700) == 0;
    UniqueFd fd(open(path.c_str(), kFolderFlags));
    // mkdir's mode passes through the umask; the sticky bit is set explicitly.
    if (made && fd.Valid()) fchmod(fd.Get(), 01777);
    return fd;
}

std::string OpenProblem(const std::string& path, int error)
{
    struct stat st {};
    // lstat only sharpens the reason; when it fails too, the open's own error text is given.
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return "it is a link";
        if (!S_ISDIR(st.st_mode)) return "it is not a folder";
    }
    return SystemErrorText(error);
}

} // namespace

std::string SharedFolderProblem(const struct stat& folder, uid_t user)
{
    if (S_ISLNK(folder.st_mode)) return "it is a link";
    if (!S_ISDIR(folder.st_mode)) return "it is not a folder";
    if (folder.st_uid != 0 && folder.st_uid != user)
        return "it is owned by user " + std::to_string(folder.st_uid) + ", neither root nor this user";
    // Writable by group or others without the sticky bit (mode 0777, say) is refused; 01777 or
    // 0755 pass.
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (folder.st_mode & S_ISVTX) == 0)
        return "others may write to it but it is not sticky";
    return {};
}

UniqueFd OpenSharedFolder(const std::string& path)
{
    UniqueFd fd(open(path.c_str(), kFolderFlags));
    if (!fd.Valid() && errno == ENOENT) fd = MakeSharedFolder(path);
    if (!fd.Valid()) {
        ReportFolder(path, OpenProblem(path, errno));
        return fd;
    }
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0) {
        ReportFolder(path, SystemErrorText(errno));
        return UniqueFd();
    }
    const std::string problem = SharedFolderProblem(st, geteuid());
    if (!problem.empty()) {
        ReportFolder(path, problem);
        return UniqueFd();
    }
    return fd;
}

UniqueFd OpenSharedFile(int folder, const std::string& folderPath, const std::string& name, int flags, mode_t mode,
                        bool readOnlyFallback, bool* readOnly)
{
    const std::string path = JoinPath(folderPath, name);
    // Non-blocking: a FIFO or a device put there must not stop us in open.
    const int always = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    UniqueFd fd(openat(folder, name.c_str(), flags | always, mode));
    bool fellBack = false;
    if (!fd.Valid() && errno == EACCES && readOnlyFallback) {
        fd.Reset(openat(folder, name.c_str(), O_RDONLY | always));
        fellBack = fd.Valid();
    }
    if (!fd.Valid()) {
        // errno is kept before fstatat can overwrite it; the look at the name without following
        // links only picks the wording.
        const int error = errno;
        struct stat st {};
        const bool found = fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (found && S_ISLNK(st.st_mode))
            ReportCause(path, "it is a link");
        else if (found && !S_ISREG(st.st_mode))
            ReportCause(path, "it is not a regular file");
        else
            ReportCause(path, SystemErrorText(error));
        return fd;
    }
    struct stat st {};
    // A non-blocking open can succeed on a FIFO or device, so the opened file itself is checked.
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        ReportCause(path, "it is not a regular file");
        return UniqueFd();
    }
    if (readOnly != nullptr) *readOnly = fellBack;
    return fd;
}

} // namespace platform
