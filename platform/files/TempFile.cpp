#include "platform/files/TempFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <set>
#include <vector>

#include "platform/files/Paths.h"
#include "platform/files/UniqueFd.h"

namespace platform {

std::string CreateUniqueFile(const std::string& folder, const std::string& prefix, const std::string& suffix, int* fd)
{
    if (fd != nullptr) *fd = -1;
    if (folder.empty() || suffix.size() > 1024) return {};
    std::string templ = JoinPath(folder, prefix + "XXXXXX" + suffix);
    std::vector<char> buffer(templ.begin(), templ.end());
    buffer.push_back('\0');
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

// The names in an open folder but "." and "..": read whole before any is removed,
// since removing entries while the folder is read may skip others.
bool ListFolder(int folderFd, std::vector<std::string>* names)
{
    const int listed = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (listed < 0) return false;
    DIR* dir = fdopendir(listed);
    if (dir == nullptr) {
        close(listed);
        return false;
    }
    rewinddir(dir);
    while (const struct dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names->emplace_back(entry->d_name);
    }
    closedir(dir);
    return true;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// One folder on the way down from the top of the tree.
struct Level {
    std::string name; // its name in the folder above
    struct stat identity {};
    std::set<std::string> leftAlone; // subfolders that could not be emptied or removed
};

// The first error of a removal is the one it reports.
void Fail(int* firstError)
{
    if (*firstError == 0) *firstError = errno != 0 ? errno : EIO;
}

} // namespace

bool RemoveFolderContents(int folderFd)
{
    // Depth costs memory for the names on the way down, never descriptors: only the
    // folder being emptied is open, and the way back up is checked to lead to the
    // folder that was come down from.
    struct stat top {};
    if (fstat(folderFd, &top) != 0) return false;
    UniqueFd current = UniqueFd::Duplicate(folderFd);
    if (!current.Valid()) return false;
    std::vector<Level> below;
    std::set<std::string> leftAtTop;
    int firstError = 0;
    for (;;) {
        std::set<std::string>& leftAlone = below.empty() ? leftAtTop : below.back().leftAlone;
        std::vector<std::string> names;
        if (!ListFolder(current.Get(), &names)) Fail(&firstError);
        std::string next;
        for (const std::string& name : names) {
            struct stat st {};
            if (fstatat(current.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) Fail(&firstError);
                continue;
            }
            if (!S_ISDIR(st.st_mode)) {
                if (unlinkat(current.Get(), name.c_str(), 0) != 0 && errno != ENOENT) Fail(&firstError);
            } else if (next.empty() && leftAlone.count(name) == 0) {
                next = name;
            }
        }

        if (!next.empty()) {
            UniqueFd sub(openat(current.Get(), next.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat st {};
            // Another file system mounted inside is not this tree's to empty.
            if (!sub.Valid() || fstat(sub.Get(), &st) != 0 || st.st_dev != top.st_dev) {
                if (sub.Valid()) errno = EBUSY;
                Fail(&firstError);
                leftAlone.insert(next);
                continue;
            }
            below.push_back(Level{next, st, {}});
            current = std::move(sub);
            continue;
        }

        if (below.empty()) break;
        UniqueFd up(openat(current.Get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const struct stat& expected = below.size() >= 2 ? below[below.size() - 2].identity : top;
        struct stat st {};
        if (!up.Valid() || fstat(up.Get(), &st) != 0 || !SameFile(st, expected)) {
            // The tree was moved while it was removed: what is above is no longer
            // known to be part of it.
            if (up.Valid()) errno = ESTALE;
            Fail(&firstError);
            break;
        }
        const std::string done = below.back().name;
        below.pop_back();
        current = std::move(up);
        if (unlinkat(current.Get(), done.c_str(), AT_REMOVEDIR) != 0) {
            Fail(&firstError);
            (below.empty() ? leftAtTop : below.back().leftAlone).insert(done);
        }
    }
    if (firstError != 0) errno = firstError;
    return firstError == 0;
}

bool RemoveTree(const std::string& path)
{
    if (path.empty()) return false;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid()) return false;
    const bool emptied = RemoveFolderContents(fd.Get());
    const int error = errno;
    if (rmdir(path.c_str()) == 0) return true;
    if (!emptied) errno = error;
    return false;
}

PrivateTempFolder PrivateTempFolder::Create(const std::string& prefix)
{
    PrivateTempFolder made;
    const std::string path = CreateUniqueFolder(GetTempFolder(), prefix);
    if (path.empty()) return made;
    made.folder_ = TempDir(path);
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    // What opened must be a folder only this user can enter: whatever took the new
    // folder's name in the meantime is not used.
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        made.folder_.Release();
        if (fd.Valid() && st.st_uid == geteuid()) rmdir(path.c_str());
        return made;
    }
    made.fd_ = std::move(fd);
    return made;
}

std::string PrivateTempFolder::PathOf(const std::string& name) const
{
    return "/proc/self/fd/" + std::to_string(fd_.Get()) + "/" + name;
}

bool PrivateTempFolder::Remove()
{
    if (Empty()) return true;
    bool removed = RemoveFolderContents(fd_.Get());
    int error = errno;
    struct stat held {};
    struct stat named {};
    const std::string path = folder_.Release();
    if (fstat(fd_.Get(), &held) == 0 && lstat(path.c_str(), &named) == 0 && SameFile(held, named)) {
        if (rmdir(path.c_str()) != 0 && removed) {
            removed = false;
            error = errno;
        }
    } else if (removed) {
        // Its entry was moved away: the folder stays, empty, wherever it was put.
        removed = false;
        error = ENOENT;
    }
    fd_.Reset();
    if (!removed) errno = error;
    return removed;
}

bool RemoveFileOrEmptyFolder(const std::string& path)
{
    if (unlink(path.c_str()) == 0) return true;
    return errno == EISDIR && rmdir(path.c_str()) == 0;
}

} // namespace platform
