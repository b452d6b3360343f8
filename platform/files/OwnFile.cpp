#include "platform/files/OwnFile.h"

#include "platform/process/Diagnostic.h"
#include "platform/files/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A file is read many times in one run (each registry look-up reads its file): the
// trouble of one file (`identity` tells a file put there anew) is told once.
void ReportOnce(const std::string& path, const std::string& problem, const std::string& identity)
{
    static std::mutex guard;
    static std::set<std::string> told;
    {
        const std::lock_guard<std::mutex> lock(guard);
        if (!told.insert(path + '\n' + problem + '\n' + identity).second) return;
    }
    ReportCause(path, problem);
}

std::string IdentityOf(const struct stat& st)
{
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_ctim.tv_sec) + "." +
           std::to_string(st.st_ctim.tv_nsec);
}

OwnFileStatus Refuse(const std::string& path, const std::string& problem, std::string& text,
                     const std::string& identity = {})
{
    text.clear();
    ReportOnce(path, problem, identity);
    return OwnFileStatus::Unusable;
}

std::string ModeText(mode_t mode)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// A group that holds the user alone: the user's private group, of the user's name,
// that lists no other member.
bool IsPrivateGroupOf(gid_t group, uid_t user)
{
    const struct passwd* account = getpwuid(user);
    if (account == nullptr || account->pw_gid != group) return false;
    const std::string name = account->pw_name;
    const struct group* entry = getgrgid(group);
    if (entry == nullptr || name != entry->gr_name) return false;
    for (char** member = entry->gr_mem; member != nullptr && *member != nullptr; ++member) {
        if (name != *member) return false;
    }
    return true;
}

} // namespace

std::string UserFileProblem(const struct stat& file, uid_t user)
{
    if (file.st_uid != user && file.st_uid != 0)
        return "ignored: it belongs to another user (uid " + std::to_string(file.st_uid) + ")";
    if ((file.st_mode & S_IWOTH) != 0)
        return "ignored: every user may write to it (mode " + ModeText(file.st_mode) + ")";
    if ((file.st_mode & S_IWGRP) != 0 && !IsPrivateGroupOf(file.st_gid, user))
        return "ignored: the users of its group (gid " + std::to_string(file.st_gid) + ") may write to it (mode " +
               ModeText(file.st_mode) + ")";
    return {};
}

OwnFileStatus ReadOpenOwnFile(int fd, const std::string& path, std::string& text, uint64_t maxSize, OwnFileOwner owner)
{
    text.clear();
    struct stat st {};
    if (fstat(fd, &st) != 0) return Refuse(path, SystemErrorText(errno), text);
    if (!S_ISREG(st.st_mode)) return Refuse(path, "it is not a regular file", text, IdentityOf(st));
    if (owner == OwnFileOwner::User) {
        // Checked on the file opened: a link to one is judged by where it leads.
        const std::string problem = UserFileProblem(st, geteuid());
        if (!problem.empty()) return Refuse(path, problem, text, IdentityOf(st));
    }
    if (static_cast<uint64_t>(st.st_size) > maxSize)
        return Refuse(path, "it is larger than " + std::to_string(maxSize) + " bytes", text, IdentityOf(st));
    text.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    uint64_t offset = 0;
    for (;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Refuse(path, SystemErrorText(errno), text);
        }
        if (n == 0) break;
        offset += static_cast<uint64_t>(n);
        // The file may be growing while it is read.
        if (offset > maxSize)
            return Refuse(path, "it is larger than " + std::to_string(maxSize) + " bytes", text, IdentityOf(st));
        text.append(buffer, static_cast<size_t>(n));
    }
    return OwnFileStatus::Read;
}

OwnFileStatus ReadOwnFile(const std::string& path, std::string& text, uint64_t maxSize, OwnFileOwner owner)
{
    text.clear();
    // Non-blocking: opening a FIFO for reading would wait for a writer.
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid()) {
        if (errno == ENOENT || errno == ENOTDIR) return OwnFileStatus::Missing;
        return Refuse(path, SystemErrorText(errno), text);
    }
    return ReadOpenOwnFile(fd.Get(), path, text, maxSize, owner);
}

} // namespace platform
