#include "frontend/FileWrapper.h"

#include <sys/stat.h>

#include "platform/Clock.h"

namespace {

constexpr uint32_t kRetryPauseMs = 100;

FILE* TryOpen(const std::string& path, const std::string& mode)
{
    // Close-on-exec unless the mode carries options of its own (",ccs=").
    std::string m = mode.find(',') == std::string::npos ? mode + "e" : mode;
    FILE* f = fopen(path.c_str(), m.c_str());
    if (f == nullptr) return nullptr;
    // A folder opens as a stream here, but is no file to read or write.
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        fclose(f);
        return nullptr;
    }
    return f;
}

} // namespace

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
        file_ = TryOpen(path, mode);
        if (file_ != nullptr) return true;
        clock.SleepMs(kRetryPauseMs);
        if (clock.NowMs() - start >= timeoutMs) return false;
    }
}
