#include "platform/OwnFile.h"

#include "platform/Diagnostic.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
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

} // namespace

OwnFileStatus ReadOpenOwnFile(int fd, const std::string& path, std::string& text, uint64_t maxSize)
{
    text.clear();
    struct stat st {};
    if (fstat(fd, &st) != 0) return Refuse(path, SystemErrorText(errno), text);
    if (!S_ISREG(st.st_mode)) return Refuse(path, "it is not a regular file", text, IdentityOf(st));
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

OwnFileStatus ReadOwnFile(const std::string& path, std::string& text, uint64_t maxSize)
{
    text.clear();
    // Non-blocking: opening a FIFO for reading would wait for a writer.
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid()) {
        if (errno == ENOENT || errno == ENOTDIR) return OwnFileStatus::Missing;
        return Refuse(path, SystemErrorText(errno), text);
    }
    return ReadOpenOwnFile(fd.Get(), path, text, maxSize);
}

} // namespace platform
