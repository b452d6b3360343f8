#include "common/DebugLog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/ProgramFolder.h"
#include "platform/Clock.h"
#include "platform/FileState.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/UniqueFd.h"

namespace {

constexpr size_t kLineBuffer = 512; // at most 511 characters of text per write
constexpr size_t kStampLength = 20; // "YYYY/MM/DD hh:mm:ss "

std::atomic<bool> g_suppressDumps{false};

std::mutex g_dumpTimeMutex;
bool g_dumpTimeFixed = false;
struct timespec g_dumpTime {};

struct timespec DumpTime()
{
    {
        std::lock_guard<std::mutex> lock(g_dumpTimeMutex);
        if (g_dumpTimeFixed) return g_dumpTime;
    }
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts;
}

std::mutex g_logPathMutex;
bool g_logPathMade = false;
std::string g_logPath;

// An existing folder is fine. Nobody else may write into it: a name planted there
// would receive the log or a dump.
void MakeDebugFolder(const std::string& folder) { mkdir(folder.c_str(), 0755); }

std::string LogPath()
{
    std::lock_guard<std::mutex> lock(g_logPathMutex);
    if (!g_logPathMade) {
        g_logPathMade = true;
        std::string folder = GetDebugFolder();
        if (!folder.empty()) {
            MakeDebugFolder(folder);
            g_logPath = platform::JoinPath(folder, "log.txt");
        }
    }
    return g_logPath;
}

// Appends a whole entry with one write, so that concurrent runs never mix inside a
// line. A link, a pipe or anything else but a regular file under the log's name
// gets nothing (and never blocks the run).
void AppendToLog(const char* text, size_t length)
{
    std::string path = LogPath();
    if (path.empty() || length == 0) return;
    platform::UniqueFd fd(
        open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    if (!fd.Valid()) return;
    platform::FileState state;
    if (!platform::ReadFileState(fd.Get(), &state) || !state.regular) return;
    size_t done = 0;
    while (done < length) {
        ssize_t n = write(fd.Get(), text + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

struct tm LocalNow()
{
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return local;
}

// "YYYY/MM/DD hh:mm:ss " of the local time; at most kStampLength characters.
size_t FormatStamp(char (&stamp)[64])
{
    struct tm t = LocalNow();
    int s = snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                     t.tm_hour, t.tm_min, t.tm_sec);
    return s > 0 ? std::min(static_cast<size_t>(s), kStampLength) : 0;
}

} // namespace

std::string GetDebugFolder()
{
    std::string folder = GetProgramFolderString();
    if (folder.empty()) return {};
    return folder + "Zentag_debug";
}

int SetDebugMode(const std::string& mode)
{
    using platform::Hive;
    using platform::Registry;
    using platform::RegStatus;
    if (mode == "Enable")
        return Registry::SetDword(Hive::CurrentUser, kProgramRegistryKey, kDebugSwitchValue, 1) == RegStatus::Ok ? 1
                                                                                                                 : 0;
    if (mode == "Disable") {
        // A switch that is not there is off already: that is success, not failure.
        RegStatus status = Registry::DeleteValue(Hive::CurrentUser, kProgramRegistryKey, kDebugSwitchValue);
        return status == RegStatus::Ok || status == RegStatus::NotFound ? 1 : 0;
    }
    return 1;
}

bool IsDebugEnabled()
{
    platform::RegValue value;
    if (platform::Registry::QueryValue(platform::Hive::CurrentUser, kProgramRegistryKey, kDebugSwitchValue, value) !=
        platform::RegStatus::Ok)
        return false;
    // Read as into a 4-byte buffer: data that does not fit is a failed read.
    if (value.data.size() > 4) return false;
    uint32_t data = 0;
    for (size_t i = 0; i < value.data.size(); ++i) data |= static_cast<uint32_t>(value.data[i]) << (8 * i);
    return data != 0;
}

void WriteDebugLog(const char* format, ...)
{
    if (format == nullptr || !IsDebugEnabled()) return;
    // Room for one byte past the cut, to see whether the cut splits a character.
    char line[kLineBuffer + 1];
    char stamp[64];
    const size_t stampLength = FormatStamp(stamp);
    std::memcpy(line, stamp, stampLength);
    // The message is cut so that the line end always fits the 511 characters.
    const size_t room = kLineBuffer - 1 - stampLength - 2;
    char* message = line + stampLength;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(message, room + 2, format, args);
    va_end(args);
    size_t kept = n > 0 ? static_cast<size_t>(n) : 0;
    if (kept > room) {
        kept = room;
        while (kept > 0 && (static_cast<unsigned char>(message[kept]) & 0xC0) == 0x80) --kept;
    }
    size_t length = stampLength + kept;
    line[length++] = '\r';
    line[length++] = '\n';
    AppendToLog(line, length);
}

void WriteDebugLogLong(const char* text)
{
    if (text == nullptr || !IsDebugEnabled()) return;
    char stamp[64];
    const size_t stampLength = FormatStamp(stamp);
    const size_t textLength = std::strlen(text);
    // The whole entry is made in memory first; one that does not fit is dropped.
    std::string entry;
    try {
        entry.reserve(stampLength + textLength + 2);
    } catch (const std::exception&) {
        return;
    }
    entry.append(stamp, stampLength).append(text, textLength).append("\r\n");
    AppendToLog(entry.data(), entry.size());
}

void DumpDebugData(const char* name, const void* data, int size)
{
    if (g_suppressDumps.load() || name == nullptr || size < 0 || (data == nullptr && size > 0)) return;
    // A dump stays inside the debug folder.
    if (std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr) return;
    if (!IsDebugEnabled()) return;

    const struct timespec ts = DumpTime();
    struct tm t {};
    localtime_r(&ts.tv_sec, &t);
    char fileName[300];
    int n =
        snprintf(fileName, sizeof fileName, "%04u%02u%02u_%02u%02u%02u_%03u_%s",
                 static_cast<unsigned>(t.tm_year + 1900), static_cast<unsigned>(t.tm_mon + 1),
                 static_cast<unsigned>(t.tm_mday), static_cast<unsigned>(t.tm_hour), static_cast<unsigned>(t.tm_min),
                 static_cast<unsigned>(t.tm_sec), static_cast<unsigned>(ts.tv_nsec / 1000000), name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof fileName) return;

    std::string folder = GetDebugFolder();
    if (folder.empty()) return;
    MakeDebugFolder(folder);
    // Keeps the next dump's time-stamped name apart: a wall-clock wait, not scaled.
    platform::SleepRealMs(10);

    const platform::UniqueFd fd(
        open(platform::JoinPath(folder, fileName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.Valid()) return; // exists already: the dump is dropped
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    const size_t total = static_cast<size_t>(size);
    while (done < total) {
        ssize_t w = write(fd.Get(), bytes + done, total - done);
        if (w <= 0) break;
        done += static_cast<size_t>(w);
    }
}

void SuppressDumps(bool on) { g_suppressDumps.store(on); }

void SetDumpTimeForTesting(const struct timespec* time)
{
    std::lock_guard<std::mutex> lock(g_dumpTimeMutex);
    g_dumpTimeFixed = time != nullptr;
    if (time != nullptr) g_dumpTime = *time;
}

void ResetDebugLogPathForTesting()
{
    std::lock_guard<std::mutex> lock(g_logPathMutex);
    g_logPathMade = false;
    g_logPath.clear();
}
