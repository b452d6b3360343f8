#include "common/FileWrapper.h"

#include <cerrno>
#include <fcntl.h>

#include "platform/process/Clock.h"
#include "platform/files/FileState.h"
#include "platform/files/UniqueFd.h"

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
    platform::UniqueFd fd(open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666));
    if (!fd.Valid()) return nullptr;
    platform::FileState state;
    if (!platform::ReadFileState(fd.Get(), &state) || !state.regular) {
        fd.Reset();
        errno = state.directory ? EISDIR : ENXIO;
        return nullptr;
    }
    // Reads and writes of a regular file block as a stream's do.
    const int status = fcntl(fd.Get(), F_GETFL);
    if (status < 0 || fcntl(fd.Get(), F_SETFL, status & ~O_NONBLOCK) != 0) return nullptr;
    FILE* f = fdopen(fd.Get(), streamMode.c_str());
    if (f != nullptr) fd.Release(); // the stream owns it now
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
