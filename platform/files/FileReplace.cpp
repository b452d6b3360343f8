#include "platform/files/FileReplace.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/Paths.h"
#include "platform/files/StaleTemp.h"
#include "platform/process/TempRegistry.h"
#include "platform/files/UniqueFd.h"
#include "platform/files/WriteAll.h"

namespace platform {

namespace {

// A new file "<path>.<6 random characters>" that nobody else can have opened.
UniqueFd CreateBeside(const std::string& path, mode_t mode, std::string& created)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = path + ".";
        for (int i = 0; i < 6; ++i) name.push_back(kLetters[pick(random)]);
        UniqueFd fd(open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd.Valid()) {
            created = name;
            return fd;
        }
        if (errno != EEXIST) break;
    }
    return UniqueFd();
}

// Gives the new file what the old one had: its permission bits and, for a root
// run rewriting someone else's file, its owner.
bool KeepAttributes(int fd, const struct stat& old)
{
    if (fchmod(fd, old.st_mode & 07777) != 0) return false;
    if (geteuid() == 0 && (old.st_uid != 0 || old.st_gid != 0)) return fchown(fd, old.st_uid, old.st_gid) == 0;
    return true;
}

// The file a chain of links at `path` ends in (that file may not exist yet);
// `path` itself when it is no link. A chain too long, a loop above all, is given up.
bool FollowLinks(const std::string& path, std::string& target)
{
    target = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = readlink(target.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<size_t>(n) >= link.size()) return false;
        link.resize(static_cast<size_t>(n));
        target = link.front() == '/' ? link : JoinPath(ParentFolder(target), link);
    }
    errno = ELOOP;
    return false;
}

// What a killed writer of this file left beside it.
void RemoveStaleTempFiles(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    RemoveStaleWriterFiles(ParentFolder(path), name + ".", "");
}

} // namespace

bool ReplaceFileContent(const std::string& givenPath, std::string_view content, mode_t mode)
{
    if (givenPath.empty()) {
        errno = ENOENT;
        return false;
    }
    // A file that the user keeps as a link stays one: the link's target is replaced.
    std::string target;
    if (!FollowLinks(givenPath, target)) return false;
    const std::string& path = target;
    struct stat old {};
    const bool existed = stat(path.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) {
        errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    RemoveStaleTempFiles(path);
    std::string temp;
    UniqueFd out = CreateBeside(path, existed ? 0600 : mode, temp);
    if (!out.Valid()) return false;
    // Held while it is written: the next writer leaves it alone while this one lives.
    LockWriterFile(out.Get());
    // A run stopped while it writes removes it.
    const int slot = RegisterTempPath(temp, TempKind::File);
    bool ok = WriteAll(out.Get(), content.data(), content.size()) && (!existed || KeepAttributes(out.Get(), old)) &&
              fsync(out.Get()) == 0;
    int error = errno;
    if (close(out.Release()) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) unlink(temp.c_str());
    UnregisterTempPath(slot);
    if (!ok) {
        errno = error;
        return false;
    }
    // The rename itself reaches the disk with the folder.
    UniqueFd folder(open(ParentFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Valid()) fsync(folder.Get());
    return true;
}

} // namespace platform
