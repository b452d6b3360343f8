/*
 * Removes leftover writer files whose names are prefix, six letters or digits, then suffix. Names
 * are collected first. A file is unlinked only when it is a regular file of the effective user,
 * unmodified for over kStaleAfterSeconds, not flock-held and still the same file under its name. A
 * writer protects its file with LockWriterFile until it closes it or exits.
 */
#include "platform/files/StaleTemp.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <ctime>
#include <vector>

#include "platform/files/UniqueFd.h"

namespace platform {

namespace {

constexpr time_t kStaleAfterSeconds = 60;

bool IsUniquePart(const std::string& name, size_t from)
{
    if (name.size() < from + 6) return false;
    for (size_t i = from; i < from + 6; ++i) {
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

bool Matches(const std::string& name, const std::string& prefix, const std::string& suffix)
{
    // With prefix "out-" and suffix ".tmp", "out-a1B2c3.tmp" has length 4+6+4 and matches, while
    // "out-a1B2c.tmp" is one character short.
    return name.size() == prefix.size() + 6 + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(prefix.size() + 6, suffix.size(), suffix) == 0 && IsUniquePart(name, prefix.size());
}

void RemoveIfStale(int folder, const std::string& name, time_t now)
{
    // Non-blocking and without following a link: whatever sits under the name is
    // looked at, never what it points to.
    const UniqueFd fd(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid()) return;
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) return;
    // A file modified exactly 60 s ago is kept; one modified 61 s ago is stale.
    if (now - st.st_mtim.tv_sec <= kStaleAfterSeconds) return;
    // A writer that still lives holds the lock.
    if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return;
    // Still the file that was judged under that name.
    struct stat named {};
    // The flock taken above lasts until fd closes. This recheck keeps a different file, put under
    // the name after it was opened, from being unlinked.
    if (fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != st.st_dev ||
        named.st_ino != st.st_ino)
        return;
    unlinkat(folder, name.c_str(), 0);
}

} // namespace

void RemoveStaleWriterFiles(const std::string& folder, const std::string& prefix, const std::string& suffix)
{
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // On success the stream owns fd and closedir closes it; on failure fd is closed here.
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return;
    }
    // Collecting names first means no entry is unlinked while the stream is still being read.
    std::vector<std::string> names;
    while (const struct dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (Matches(name, prefix, suffix)) names.push_back(name);
    }
    const time_t now = std::time(nullptr);
    for (const std::string& name : names) RemoveIfStale(dirfd(dir), name, now);
    closedir(dir);
}

bool LockWriterFile(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

} // namespace platform
