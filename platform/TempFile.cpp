/*
 * Creates files and folders under unique or exact names without reusing an existing entry, and
 * removes files or whole trees without following symbolic links. Unique names come from mkostemps
 * and mkdtemp, which fill in six X characters. Exact names rely on O_EXCL and mkdir failing when
 * the name already exists. RemoveTree walks a folder by descriptor through RemoveContents, which
 * recurses into each subfolder.
 */
#include "platform/TempFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/Paths.h"

namespace platform {

std::string CreateUniqueFile(const std::string& folder, const std::string& prefix, const std::string& suffix, int* fd)
{
    // The output descriptor is set to -1 first, so every failure leaves it defined.
    if (fd != nullptr) *fd = -1;
    // The suffix length is passed to mkostemps as an int, and this cap keeps it small.
    if (folder.empty() || suffix.size() > 1024) return {};
    std::string templ = JoinPath(folder, prefix + "XXXXXX" + suffix);
    // mkostemps rewrites the template in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> buffer(templ.begin(), templ.end());
    buffer.push_back('\0');
    // Example: folder /tmp, prefix "a" and suffix ".tmp" give /tmp/aXXXXXX.tmp. The six X
    // characters just before the four-character suffix are replaced.
    int handle = mkostemps(buffer.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (handle < 0) return {};
    if (fd != nullptr)
        *fd = handle;
    else
        close(handle);
    return std::string(buffer.data());
}

std::string CreateUniqueFolder(const std::string& folder, const std::string& prefix)
{
    if (folder.empty()) return {};
    std::string templ = JoinPath(folder, prefix + "XXXXXX");
    std::vector<char> buffer(templ.begin(), templ.end());
    buffer.push_back('\0');
    // mkdtemp also rewrites the buffer in place, which is why the result is read back from it.
    if (mkdtemp(buffer.data()) == nullptr) return {};
    return std::string(buffer.data());
}

int CreateFileExclusive(const std::string& path)
{
    if (path.empty()) return -1;
    return open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool CreateFolderExclusive(const std::string& path)
{
    if (path.empty()) return false;
    return mkdir(path.c_str(), 0700) == 0;
}

namespace {

// Removes the entries of an open folder descriptor, never following links.
bool RemoveContents(int dirFd)
{
    // fdopendir takes over dirFd: closedir below closes it, and on failure it is closed here.
    DIR* dir = fdopendir(dirFd);
    if (dir == nullptr) {
        close(dirFd);
        return false;
    }
    bool ok = true;
    std::vector<std::string> names;
    // All names are gathered before anything is removed, so the stream is not read while the
    // folder changes.
    while (struct dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    int fd = dirfd(dir);
    for (const std::string& name : names) {
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW makes a link to a folder count as a link, so it is unlinked and
        // never descended into.
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW makes the open fail if the entry has become a link since fstatat.
            int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 || !RemoveContents(sub)) ok = false;
            // The subfolder is removed even after a failure inside it. rmdir then fails if
            // anything is left, and that failure is recorded in ok.
            if (unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) ok = false;
        } else if (unlinkat(fd, name.c_str(), 0) != 0) {
            ok = false;
        }
    }
    closedir(dir);
    return ok;
}

} // namespace

bool RemoveTree(const std::string& path)
{
    if (path.empty()) return false;
    struct stat st {};
    // A path that does not exist counts as removed.
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    RemoveContents(fd);
    return rmdir(path.c_str()) == 0;
}

bool RemoveFileOrEmptyFolder(const std::string& path)
{
    if (unlink(path.c_str()) == 0) return true;
    // On Linux, unlink on a folder fails with EISDIR, so only that error leads on to rmdir.
    return errno == EISDIR && rmdir(path.c_str()) == 0;
}

} // namespace platform
