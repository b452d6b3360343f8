// Times as template files store them, worked out here rather than by the converter:
// FILETIMEs, 100 ns units since 1601.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <sys/stat.h>

namespace cnvtest {

inline constexpr uint64_t kFileTimeOf1970 = 116444736000000000ULL;

// Last-write time of a file (UTC).
inline uint64_t FileTimeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(0, ::stat(path.c_str(), &st)) << path;
    return static_cast<uint64_t>(st.st_mtim.tv_sec) * 10000000ULL + static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100 +
           kFileTimeOf1970;
}

// The local time now, in whole seconds, from the clock the converter reads (time()
// reads a coarser one, which can still show the second before).
inline uint64_t LocalFileTimeNow()
{
    struct timespec precise {};
    ::clock_gettime(CLOCK_REALTIME, &precise);
    const std::time_t now = precise.tv_sec;
    std::tm local{};
    ::localtime_r(&now, &local);
    const int64_t seconds = static_cast<int64_t>(now) + local.tm_gmtoff;
    return static_cast<uint64_t>(seconds) * 10000000ULL + kFileTimeOf1970;
}

} // namespace cnvtest
