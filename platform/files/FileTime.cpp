/*
 * Converts Unix timespec values to 100 ns file times counted from 1601, splits and joins them as
 * 32-bit halves, and shifts a UTC file time by the local zone offset.
 */
#include "platform/files/FileTime.h"

#include <sys/stat.h>

namespace platform {

uint64_t FileTimeFromTimespec(const struct timespec& ts)
{
    // Seconds before 1601 have no file time.
    constexpr int64_t kSecondsTo1970 = static_cast<int64_t>(kFileTimeUnixEpoch / 10000000ULL);
    int64_t seconds = static_cast<int64_t>(ts.tv_sec);
    // An earlier time would wrap the unsigned product, so it becomes 0.
    if (seconds < -kSecondsTo1970) return 0;
    uint64_t units = static_cast<uint64_t>(seconds + kSecondsTo1970) * 10000000ULL;
    // Nanoseconds are truncated to whole 100 ns units: {0, 250} gives kFileTimeUnixEpoch + 2.
    return units + static_cast<uint64_t>(ts.tv_nsec / 100);
}

FileTime SplitFileTime(uint64_t value)
{
    FileTime ft;
    // 0x0000000100000002 splits into low 2 and high 1; JoinFileTime reverses it.
    ft.low = static_cast<uint32_t>(value & 0xFFFFFFFFu);
    ft.high = static_cast<uint32_t>(value >> 32);
    return ft;
}

uint64_t JoinFileTime(const FileTime& ft) { return (static_cast<uint64_t>(ft.high) << 32) | ft.low; }

bool GetFileLastWriteTime(const std::string& path, uint64_t& value)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    value = FileTimeFromTimespec(st.st_mtim);
    return true;
}

uint64_t CurrentFileTime()
{
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return FileTimeFromTimespec(ts);
}

uint64_t UtcToLocalFileTime(uint64_t utc)
{
    // Times before 1970 are returned unshifted.
    if (utc < kFileTimeUnixEpoch) return utc;
    time_t seconds = static_cast<time_t>((utc - kFileTimeUnixEpoch) / 10000000ULL);
    struct tm local {};
    if (localtime_r(&seconds, &local) == nullptr) return utc;
    // tm_gmtoff is seconds east of UTC: an offset of +3600 adds 36,000,000,000 units.
    int64_t offset = static_cast<int64_t>(local.tm_gmtoff) * 10000000LL;
    if (offset < 0 && static_cast<uint64_t>(-offset) > utc) return 0;
    return static_cast<uint64_t>(static_cast<int64_t>(utc) + offset);
}

} // namespace platform
