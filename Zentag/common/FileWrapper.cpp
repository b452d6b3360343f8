#include "common/FileWrapper.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Clock.h"

namespace {

constexpr uint32_t kRetryPauseMs = 100;

// The open flags and the stream mode of a C mode text ("rb", "w", "a+", "r+b", "wx");
// false for a mode that names no access.
bool ParseMode(const std::string& mode, int* flags, std::string* streamMode)
{
    if (mode.empty()) return false;
    const bool update = mode.find('+') != std::string::npos;
    switch (mode[0]) {
    case 'r':
        *flags = update ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        *flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        break;
    case 'a':
        *flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        return false;
    }
    if (mode.find('x') != std::string::npos && (*flags & O_CREAT) != 0) *flags |= O_EXCL;
    *streamMode = std::string(1, mode[0]) + (update ? "+" : "");
    return true;
}

} // namespace

FILE* OpenRegularFileStream(const std::string& path, const std::string& mode)
{
    int flags = 0;
    std::string streamMode;
    if (path.empty() || !ParseMode(mode, &flags, &streamMode)) {
        errno = EINVAL;
        return nullptr;
    }
    // Without blocking: opening a named pipe would wait for its other end.
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        close(fd);
        errno = error;
        return nullptr;
    }
    // Reads and writes of a regular file block as a stream's do.
    const int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, streamMode.c_str());
    if (f == nullptr) close(fd);
    return f;
}

CFileWrapper::~CFileWrapper() { Close(); }

void CFileWrapper::Close()
{
    if (file_ != nullptr) {
        fclose(file_);
        file_ = nullptr;
    }
}

bool CFileWrapper::Open(const std::string& path, uint32_t timeoutMs, const std::string& mode)
{
    Close();
    path_ = path;
    if (mode.empty()) return false;
    platform::IClock& clock = platform::GetClock();
    const uint64_t start = clock.NowMs();
    for (;;) {
        file_ = OpenRegularFileStream(path, mode);
        if (file_ != nullptr) return true;
        const int error = errno;
        clock.SleepMs(kRetryPauseMs);
        errno = error;
        if (clock.NowMs() - start >= timeoutMs) return false;
    }
}
