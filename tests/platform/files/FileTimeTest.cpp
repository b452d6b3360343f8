/*
 * Tests time conversion: a Unix timespec becomes a 64-bit count of 100-nanosecond ticks since
 * 1601, clamped at 0 for earlier times. That count splits into two 32-bit halves and joins back. A
 * file's last write time is read in the same unit, and UTC shifts to local time by the TZ offset.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "UtilitiesFixture.h"
#include "platform/files/FileTime.h"

namespace {

// Unix time 0 is 11644473600 s after 1601, which is 116444736000000000 ticks. Adding 1 s and 500
// ns adds 10000000 and 5 ticks.
TEST(FileTime, UnixTimesBecomeHundredNanosecondsSince1601)
{
    struct Case {
        time_t sec;
        long nsec;
        uint64_t value;
    } cases[] = {
        {0, 0, 116444736000000000ULL},
        {1, 500, 116444736010000005ULL},
        // 2020-01-01 00:00:00 UTC
        {1577836800, 0, 132223104000000000ULL},
        {-11644473600LL, 0, 0},
        {-11644473601LL, 0, 0},
    };
    for (const Case& c : cases) {
        struct timespec ts {};
        ts.tv_sec = c.sec;
        ts.tv_nsec = c.nsec;
        EXPECT_EQ(platform::FileTimeFromTimespec(ts), c.value) << c.sec;
    }
}

TEST(FileTime, SplitsLowHalfFirst)
{
    // The low field gets the lower 32 bits, the high field the upper 32 bits. Joining the two
    // restores the value.
    platform::FileTime ft = platform::SplitFileTime(0x01D5C03669F5A000ULL);
    EXPECT_EQ(ft.low, 0x69F5A000u);
    EXPECT_EQ(ft.high, 0x01D5C036u);
    EXPECT_EQ(platform::JoinFileTime(ft), 0x01D5C03669F5A000ULL);
}

using FileTimeFileTest = UtilitiesTest;

TEST_F(FileTimeFileTest, LastWriteTimeComesFromTheFile)
{
    Root().WriteFile("f", "x");
    std::string path = Root().PathOf("f");
    // The modification time is 1577836800 s plus 1234500 ns, which adds 12345 ticks to the 2020
    // value above.
    struct timespec times[2] = {{1577836800, 0}, {1577836800, 1234500}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    uint64_t value = 0;
    ASSERT_TRUE(platform::GetFileLastWriteTime(path, value));
    EXPECT_EQ(value, 132223104000012345ULL);
    EXPECT_FALSE(platform::GetFileLastWriteTime(Root().PathOf("missing"), value));
}

TEST_F(FileTimeFileTest, LocalTimeAddsTheZoneOffset)
{
    setenv("TZ", "UTC-9", 1); // nine hours east of UTC, no daylight saving
    tzset();
    EXPECT_EQ(platform::UtcToLocalFileTime(132223104000000000ULL), 132223104000000000ULL + 9ULL * 3600 * 10000000);
    // Back to UTC, where the local time equals the UTC time.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(platform::UtcToLocalFileTime(132223104000000000ULL), 132223104000000000ULL);
}

} // namespace
