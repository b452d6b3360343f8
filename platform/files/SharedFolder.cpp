#include "platform/files/SharedFolder.h"

#include "platform/process/Diagnostic.h"
#include "platform/files/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

void ReportFolder(const std::string& path, const std::string& problem)
{
    ReportCause(path, "shared folder not used: " + problem);
}

// The folder is missing: makes it, sticky and writable by all as /tmp, through the
// descriptor of what was made, so a link put in its place is never changed. When
// the user may not make it, says so (and by what root makes it) and sets `reported`.
UniqueFd MakeSharedFolder(const std::string& path, const std::string& maker, bool& reported)
{
    const std::string parent = ParentFolder(path);
    if (!parent.empty() && !CreateFolders(parent)) return UniqueFd();
    struct stat above {};
    if (geteuid() != 0 &&
        (stat(parent.empty() ? "." : parent.c_str(), &above) != 0 || !MayMakeSharedFolderIn(above, geteuid()))) {
        ReportCause(path, "shared folder missing: only root makes it (" + maker + ")");
        reported = true;
        return UniqueFd();
    }
    const bool made = mkdir(path.c_str(), 0700) == 0;
    UniqueFd fd(open(path.c_str(), kFolderFlags));
    // mkdir's mode passes through the umask; the sticky bit is set explicitly.
    if (made && fd.Valid()) fchmod(fd.Get(), 01777);
    return fd;
}

std::string OpenProblem(const std::string& path, int error)
{
    struct stat st {};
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
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (folder.st_mode & S_ISVTX) == 0)
        return "others may write to it but it is not sticky";
    return {};
}

bool MayMakeSharedFolderIn(const struct stat& parent, uid_t user)
{
    if (user == 0) return true;
    return S_ISDIR(parent.st_mode) && parent.st_uid == user && (parent.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

UniqueFd OpenSharedFolder(const std::string& path, const std::string& maker)
{
    UniqueFd fd(open(path.c_str(), kFolderFlags));
    bool reported = false;
    if (!fd.Valid() && errno == ENOENT) fd = MakeSharedFolder(path, maker, reported);
    if (!fd.Valid()) {
        if (!reported) ReportFolder(path, OpenProblem(path, errno));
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
                        bool* created)
{
    const std::string path = JoinPath(folderPath, name);
    // Non-blocking: a FIFO or a device put there must not stop us in open.
    const int always = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    UniqueFd fd;
    bool made = false;
    int error = 0;
    if ((flags & O_CREAT) == 0) {
        fd.Reset(openat(folder, name.c_str(), flags | always));
        error = errno;
    } else {
        // Made exclusively, or opened as found: what was there already was not made
        // by this run. A file removed between the two tries is made again.
        for (int attempt = 0; attempt < 3 && !fd.Valid(); ++attempt) {
            fd.Reset(openat(folder, name.c_str(), flags | O_EXCL | always, mode));
            error = errno;
            if (fd.Valid()) {
                made = true;
                break;
            }
            if (error != EEXIST) break;
            fd.Reset(openat(folder, name.c_str(), (flags & ~O_CREAT) | always));
            error = errno;
            if (error != ENOENT) break;
        }
    }
    if (!fd.Valid()) {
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
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        ReportCause(path, "it is not a regular file");
        return UniqueFd();
    }
    if (created != nullptr) *created = made;
    return fd;
}

} // namespace platform
