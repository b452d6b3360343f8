#pragma once
// Named mutexes shared by every process of the machine ("Global\..." names). A
// mutex is an flock on <lock folder>/<16 hex digits>.lock, the digits being the
// FNV-1a 64 hash of the name's UTF-8 bytes (the name keeps its case). flock
// belongs to the open file, so two NamedMutex objects of one name exclude each
// other even inside one process, and a holder that dies releases the lock.
//
// A holder writes its process id into the file while it holds the lock and
// empties the file before it lets go. Whoever takes the lock and still finds an
// id there knows that the previous holder ended without releasing it: the wait
// then reports Abandoned (it still owns the mutex, as after Acquired).
//
// The lock folder is every user's, so what lies at a lock name is used only when it
// is a lock file as a run makes it: a regular file of one link, open to all (0666),
// holding no more than a holder's mark. Lock files of earlier runs, whoever made
// them, are such files. Anything else (a link, a FIFO, a folder, another name of
// someone's file, a file only some may write) is refused with a line on standard
// error, as a busy port; a run chmods only the lock file it made itself.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace platform {

enum class MutexWaitResult {
    Acquired,  // the mutex is ours
    Abandoned, // ours too; the previous holder ended while holding it
    TimedOut,  // someone else kept it for the whole wait
    Failed,    // the lock file could not be locked at all
};

class NamedMutex {
public:
    // Opens the mutex of `name`, creating its lock file (and the lock folder) when
    // missing. Not owned afterwards. Null, with a line on standard error, when the
    // lock file cannot be opened or is no lock file (LockFileProblem).
    static std::unique_ptr<NamedMutex> Open(std::string_view name);

    // Releases the mutex when held and closes the lock file.
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Waits at most timeoutMs (program time, platform/process/Clock.h) for the mutex; a
    // wait of 0 tries once. Waiting while already holding it gives Acquired.
    MutexWaitResult Wait(uint32_t timeoutMs);
    // Lets the mutex go. False when it was not held.
    bool Release();
    bool IsHeld() const { return held_; }

    const std::string& Name() const { return name_; }
    const std::string& LockFilePath() const { return path_; }

    // "<lock folder>/<FNV-1a 64 of name, 16 lower-case hex digits>.lock"
    static std::string LockFilePathFor(std::string_view name);

private:
    NamedMutex(std::string name, std::string path, int fd);
    // Called with the flock taken: reads the previous holder's mark, writes ours.
    MutexWaitResult TakeOver();

    std::string name_;
    std::string path_;
    int fd_ = -1;
    bool held_ = false;
};

// Why the file with these attributes, found at a lock name, is not to be used as a
// lock; empty when it is. `madeHere`: this run has just made it.
std::string LockFileProblem(const struct stat& file, bool madeHere);

// FNV-1a, 64 bits, over the bytes.
uint64_t Fnv1a64(std::string_view bytes);

} // namespace platform
