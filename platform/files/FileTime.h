#pragma once
// File times as 100 ns units since 1601-01-01 UTC, split into two 32-bit halves
// where a file format stores them (low half first).
#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

struct FileTime {
    uint32_t low = 0;
    uint32_t high = 0;
};

// 100 ns units between 1601-01-01 and 1970-01-01.
inline constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ULL;

// A Unix time (seconds and nanoseconds since 1970, UTC) as 100 ns units since 1601.
// Times before 1601 give 0.
uint64_t FileTimeFromTimespec(const struct timespec& ts);
FileTime SplitFileTime(uint64_t value);
uint64_t JoinFileTime(const FileTime& ft);

// The last-write time (st_mtim) of `path`, UTC. False when it cannot be read.
bool GetFileLastWriteTime(const std::string& path, uint64_t& value);
// The current time (CLOCK_REALTIME), UTC.
uint64_t CurrentFileTime();
// A UTC file time moved by the local time zone's offset at that moment, as a
// local-time file time is.
uint64_t UtcToLocalFileTime(uint64_t utc);

} // namespace platform
