/*
 * Uses an exclusive flock on a per-name lock file in the shared lock folder as a machine-wide
 * mutex. Open finds or makes the file and keeps its descriptor. Wait polls TryLock and, once the
 * lock is taken, TakeOver writes the holder's mark. Release empties the file before unlocking, so
 * a file still holding bytes at takeover means the last holder never released.
 */
#include "platform/files/NamedMutex.h"

#include "platform/process/Clock.h"
#include "platform/process/Diagnostic.h"
#include "platform/files/Paths.h"
#include "platform/files/SharedFolder.h"
#include "platform/files/SystemImage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// How often a waiter looks again, in program milliseconds.
constexpr uint32_t kPollStepMs = 10;
// A holder's mark: its process id and a line end.
constexpr size_t kMarkSize = 32;
constexpr mode_t kLockFileMode = 0666;

// One non-blocking try. EINTR is retried. EWOULDBLOCK (held through another open file) returns
// false with failed unset. Any other error sets failed, so Wait stops at once.
bool TryLock(int fd, bool& failed)
{
    failed = false;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) failed = true;
        return false;
    }
}

} // namespace

// Starts from the FNV-1a 64 offset basis and, for each byte, xors it in and then multiplies by the
// FNV prime, wrapping modulo 2^64.
uint64_t Fnv1a64(std::string_view bytes)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

namespace {

std::string LockFileNameFor(std::string_view name)
{
    char file[32];
    std::snprintf(file, sizeof file, "%016llx.lock", static_cast<unsigned long long>(Fnv1a64(name)));
    return file;
}

} // namespace

std::string NamedMutex::LockFilePathFor(std::string_view name)
{
    return JoinPath(SystemImage::LockFolder(), LockFileNameFor(name));
}

std::string LockFileProblem(const struct stat& file, bool madeHere)
{
    if (!S_ISREG(file.st_mode)) return "it is not a regular file";
    if (file.st_nlink > 1)
        return "it has " + std::to_string(file.st_nlink) + " links (another name of a file is no lock file)";
    // A file just made is empty and may still carry the umask's mode, which Open fixes afterwards,
    // so only its type and link count are checked.
    if (madeHere) return {};
    if ((file.st_mode & 07777) != kLockFileMode) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(file.st_mode & 07777));
        return std::string("it is no lock file: its mode is ") + mode + ", a lock file's 0666";
    }
    // TakeOver and Release truncate a held file, so only a file no larger than a mark is accepted.
    if (file.st_size > static_cast<off_t>(kMarkSize))
        return "it is no lock file: it holds " + std::to_string(file.st_size) + " bytes";
    return {};
}

std::unique_ptr<NamedMutex> NamedMutex::Open(std::string_view name)
{
    const UniqueFd folder = SystemImage::OpenLockFolder();
    if (!folder.Valid()) return nullptr;
    std::string path = LockFilePathFor(name);

    bool created = false;
    UniqueFd fd = OpenSharedFile(folder.Get(), SystemImage::LockFolder(), LockFileNameFor(name), O_RDWR | O_CREAT, 0666,
                                 &created);
    if (!fd.Valid()) return nullptr;
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0) {
        ReportCause(path, SystemErrorText(errno));
        return nullptr;
    }
    // Held, a lock file is written (the holder's mark): only one that is every
    // user's by design may be, never a file that merely bears the name.
    const std::string problem = LockFileProblem(st, created);
    if (!problem.empty()) {
        ReportCause(path, problem);
        return nullptr;
    }
    // The mode passed through the umask; every user's runs lock and mark it.
    if (created && (st.st_mode & 07777) != kLockFileMode) fchmod(fd.Get(), kLockFileMode);

    return std::unique_ptr<NamedMutex>(new NamedMutex(std::string(name), path, fd.Release()));
}

NamedMutex::NamedMutex(std::string name, std::string path, int fd)
    : name_(std::move(name)), path_(std::move(path)), fd_(fd)
{
}

NamedMutex::~NamedMutex()
{
    Release();
    if (fd_ >= 0) ::close(fd_);
}

MutexWaitResult NamedMutex::Wait(uint32_t timeoutMs)
{
    if (held_) return MutexWaitResult::Acquired;

    IClock& clock = GetClock();
    const uint64_t start = clock.NowMs();
    for (;;) {
        bool failed = false;
        if (TryLock(fd_, failed)) return TakeOver();
        if (failed) return MutexWaitResult::Failed;
        uint64_t elapsed = clock.NowMs() - start;
        // With timeoutMs 0, the first failed try gives elapsed 0 >= 0, so a zero wait makes
        // exactly one try. Each sleep is capped by the time left: 25 ms left sleeps 10, 3 ms left
        // sleeps 3.
        if (elapsed >= timeoutMs) return MutexWaitResult::TimedOut;
        uint64_t left = timeoutMs - elapsed;
        clock.SleepMs(static_cast<uint32_t>(std::min<uint64_t>(left, kPollStepMs)));
    }
}

MutexWaitResult NamedMutex::TakeOver()
{
    held_ = true;
    char mark[kMarkSize];
    ssize_t n = pread(fd_, mark, sizeof mark, 0);
    // Any byte left means the previous holder ended without Release, which empties the file. A
    // read error (n < 0) does not count as abandoned.
    bool abandoned = n > 0;
    int len = std::snprintf(mark, sizeof mark, "%ld\n", static_cast<long>(getpid()));
    if (ftruncate(fd_, 0) == 0 && len > 0) {
        ssize_t w = pwrite(fd_, mark, static_cast<size_t>(len), 0);
        (void)w;
    }
    return abandoned ? MutexWaitResult::Abandoned : MutexWaitResult::Acquired;
}

bool NamedMutex::Release()
{
    if (!held_) return false;
    // The file is emptied before the flock is dropped. In the other order, the next taker could
    // read this holder's mark and report Abandoned.
    int r = ftruncate(fd_, 0);
    (void)r;
    flock(fd_, LOCK_UN);
    held_ = false;
    return true;
}

} // namespace platform
