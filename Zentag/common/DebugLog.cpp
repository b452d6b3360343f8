#include "common/DebugLog.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <string>

#include "platform/text/Bytes.h"
#include "platform/process/Clock.h"
#include "platform/files/Paths.h"
#include "platform/registry/Registry.h"
#include "platform/files/WholeWrite.h"

namespace {

constexpr size_t kLineBuffer = 512; // at most 511 characters of text per write
constexpr size_t kStampLength = 20; // "YYYY/MM/DD hh:mm:ss "

std::atomic<bool> g_suppressDumps{false};

std::mutex g_logPathMutex;
bool g_logPathMade = false;
std::string g_logPath;

// The wall-clock millisecond that the last dump's name carries; -1 before the first.
std::mutex g_lastDumpMutex;
int64_t g_lastDumpMs = -1;

// Tries on names that another process took in the same millisecond, one
// millisecond apart, before a dump is given up.
constexpr int kDumpNameTries = 1000;

// An existing folder is fine. The folders are the user's alone: the log and the
// dumps hold what went to the printer.
void MakeDebugFolder(const std::string& folder) { platform::CreateFolders(folder, 0700); }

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

// An entry that cannot be appended whole is not written at all.
void AppendToLog(const char* text, size_t length)
{
    std::string path = LogPath();
    if (path.empty() || length == 0) return;
    platform::AppendWhole(path, text, length);
}

int64_t WallMs(const struct timespec& ts) { return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000; }

// The time for the next dump's name: a millisecond that the last dump's name does not
// carry yet, waiting only until the next one when it does.
struct timespec NextDumpTime()
{
    std::lock_guard<std::mutex> lock(g_lastDumpMutex);
    struct timespec ts = platform::WallTime();
    while (WallMs(ts) == g_lastDumpMs) {
        platform::SleepUntilNextWallMs();
        ts = platform::WallTime();
    }
    g_lastDumpMs = WallMs(ts);
    return ts;
}

// "YYYYMMDD_hhmmss_mmm_<name>" of the local time `ts`; empty when it does not fit.
std::string DumpFileName(const struct timespec& ts, const char* name)
{
    struct tm t {};
    localtime_r(&ts.tv_sec, &t);
    char fileName[300];
    int n =
        snprintf(fileName, sizeof fileName, "%04u%02u%02u_%02u%02u%02u_%03u_%s",
                 static_cast<unsigned>(t.tm_year + 1900), static_cast<unsigned>(t.tm_mon + 1),
                 static_cast<unsigned>(t.tm_mday), static_cast<unsigned>(t.tm_hour), static_cast<unsigned>(t.tm_min),
                 static_cast<unsigned>(t.tm_sec), static_cast<unsigned>(ts.tv_nsec / 1000000), name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof fileName) return {};
    return fileName;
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
    std::string state = platform::GetStateFolder();
    if (state.empty()) return {};
    return platform::JoinPath(state, "zentag/Zentag_debug");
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
    uint8_t data[4] = {};
    std::copy(value.data.begin(), value.data.end(), data);
    return ReadLe32(data) != 0;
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
    const size_t room = kLineBuffer - 1 - stampLength - 1;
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
        entry.reserve(stampLength + textLength + 1);
    } catch (const std::exception&) {
        return;
    }
    entry.append(stamp, stampLength).append(text, textLength).append("\n");
    AppendToLog(entry.data(), entry.size());
}

void DumpDebugData(const char* name, const void* data, int size)
{
    if (g_suppressDumps.load() || name == nullptr || size < 0 || (data == nullptr && size > 0)) return;
    // A dump stays inside the debug folder.
    if (std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr) return;
    if (!IsDebugEnabled()) return;

    std::string folder = GetDebugFolder();
    if (folder.empty()) return;
    MakeDebugFolder(folder);
    // A name that another run took in the same millisecond moves on to the next one.
    for (int tries = 0; tries < kDumpNameTries; ++tries) {
        const std::string fileName = DumpFileName(NextDumpTime(), name);
        if (fileName.empty()) return;
        if (platform::WriteNewFile(platform::JoinPath(folder, fileName), data, static_cast<size_t>(size)) !=
            platform::NewFileResult::NameTaken)
            return; // written whole, or nothing of it is left
    }
}

void SuppressDumps(bool on) { g_suppressDumps.store(on); }

void ResetDebugLogPathForTesting()
{
    {
        std::lock_guard<std::mutex> lock(g_logPathMutex);
        g_logPathMade = false;
        g_logPath.clear();
    }
    std::lock_guard<std::mutex> lock(g_lastDumpMutex);
    g_lastDumpMs = -1;
}
