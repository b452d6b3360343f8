/*
 * Checks the time-scale layer: how a scale factor is parsed, how a wait in program time becomes a
 * real wait and how it is worded, and how a scaled RealClock sleeps briefly in real time yet
 * advances its own time by the full amount. It also checks the global clock, which a FakeClock can
 * replace for one scope. While the override lives, the global sleep and tick-count functions go to
 * the fake. When the override ends, the previous clock object is back, which the last test
 * confirms by comparing addresses.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <thread>

#include "platform/process/Clock.h"

namespace {

using platform::FakeClock;
using platform::ParseTimeScale;
using platform::RealWaitMs;

TEST(TimeScale, ParsesOnlyPositiveFiniteFactors)
{
    struct Case {
        const char* text;
        double scale;
    } cases[] = {
        {nullptr, 1.0}, {"", 1.0},    {"0.01", 0.01}, {"2", 2.0},   {"1e-3", 0.001}, {"0.5 ", 0.5},  {"0", 1.0},
        {"-1", 1.0},    {"abc", 1.0}, {"0.1x", 1.0},  {"inf", 1.0}, {"nan", 1.0},    {"1e999", 1.0},
    };
    // Every rejected text (null, empty, zero, negative, trailing junk, infinite, NaN or
    // overflowing) falls back to 1.0, while the trailing blank of "0.5 " is accepted.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseTimeScale(c.text), c.scale) << (c.text ? c.text : "null");
}

TEST(TimeScale, RealWaitKeepsInfiniteAndNeverTurnsAWaitIntoNone)
{
    struct Case {
        int64_t ms;
        double scale;
        int real;
    } cases[] = {
        {-1, 0.01, -1}, {-500, 1.0, -1},    {0, 0.01, 0},
        {1, 0.01, 1},   {45000, 0.01, 450}, {100, 1.0, 100},
        {3, 0.5, 2},    {1000, 2.0, 2000},  {INT64_MAX, 1.0, INT_MAX},
    };
    // Any negative wait maps to -1, a positive wait never drops to 0 (1 ms at 0.01 stays 1, and 3
    // ms at 0.5, which is 1.5, becomes 2), and INT64_MAX is clamped to INT_MAX.
    for (const Case& c : cases) EXPECT_EQ(RealWaitMs(c.ms, c.scale), c.real) << c.ms << " at " << c.scale;
}

// What a cause line says of a wait is how long it lasted for the user.
TEST(TimeScale, WaitedTextSaysTheRealWait)
{
    struct Case {
        uint64_t ms;
        double scale;
        const char* text;
    } cases[] = {
        {1000, 1.0, "1 s"},       {1000, 0.25, "250 ms"},      {5000, 0.1, "500 ms"},
        {60000, 1.0, "1 minute"}, {600000, 1.0, "10 minutes"}, {600000, 0.25, "150 s"},
        {90000, 1.0, "90 s"},     {1500, 1.0, "1500 ms"},      {0, 1.0, "0 ms"},
        {3, 0.5, "2 ms"},
    };
    // The text describes ms times scale: 600000 at 0.25 is 150000 ms, shown as "150 s". In these
    // cases whole minutes are worded in minutes, whole seconds in s and anything else in ms, as 90
    // s and 1500 ms show.
    for (const Case& c : cases) EXPECT_EQ(platform::WaitedText(c.ms, c.scale), c.text) << c.ms << " at " << c.scale;
}

TEST(RealClock, ScaledSleepIsShortInRealTimeAndFullInProgramTime)
{
    platform::RealClock clock(0.01);
    auto realStart = std::chrono::steady_clock::now();
    uint64_t programStart = clock.NowMs();
    clock.SleepMs(2000);
    auto realMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - realStart).count();
    uint64_t programMs = clock.NowMs() - programStart;
    // At a scale of 0.01, 2000 ms should take about 20 ms of real time, and the 1000 ms bound
    // leaves room for scheduling delays.
    EXPECT_GE(realMs, 20);
    EXPECT_LT(realMs, 1000);
    // Program time advances by at least the full 2000 ms that were requested.
    EXPECT_GE(programMs, 2000u);
    EXPECT_LT(programMs, 2000u + 100000u);
}

TEST(RealClock, IsMonotonicAtScaleOne)
{
    platform::RealClock clock(1.0);
    uint64_t a = clock.NowMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    uint64_t b = clock.NowMs();
    // The bound leaves one millisecond of slack below the 15 ms slept.
    EXPECT_GE(b - a, 14u);
}

TEST(RealClock, WallClockSleepIsRealOrGoesToTheTestClock)
{
    auto start = std::chrono::steady_clock::now();
    platform::SleepRealMs(10);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10));

    FakeClock fake(0);
    platform::ScopedClockOverride use(fake);
    platform::SleepRealMs(10);
    // Under the override, SleepRealMs records the sleep on the fake clock instead of sleeping.
    EXPECT_EQ(fake.Sleeps(), (std::vector<uint32_t>{10}));
}

TEST(FakeClock, OverrideRecordsSleepsAndRestoresTheRealClock)
{
    platform::IClock* before = &platform::GetClock();
    {
        FakeClock fake(5000);
        platform::ScopedClockOverride use(fake);
        EXPECT_EQ(&platform::GetClock(), &fake);
        EXPECT_EQ(platform::TickCountMs(), 5000u);
        platform::SleepMs(100);
        platform::SleepMs(250);
        fake.Advance(1);
        // The fake starts at 5000, and the two sleeps plus Advance(1) add 351, so recorded sleeps
        // advance fake time.
        EXPECT_EQ(platform::TickCountMs(), 5351u);
        EXPECT_EQ(fake.Sleeps(), (std::vector<uint32_t>{100, 250}));
        EXPECT_EQ(fake.TotalSleptMs(), 350u);
    }
    // After the override's scope ends, the clock in use is the one from before.
    EXPECT_EQ(&platform::GetClock(), before);
}

} // namespace
