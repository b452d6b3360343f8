#pragma once
// The one clock of the program: a monotonic millisecond count and a sleep, both in
// "program time". In a build with the tests (BUILD_TESTING), ZENTAG_TIME_SCALE (a
// positive factor, unset or invalid = 1) shrinks or stretches program time against
// real time: a sleep of N ms lasts N*scale real ms, "now" advances 1/scale ms per
// real ms, and every I/O wait (poll/select time-outs, socket time-outs) is converted
// with RealWaitMs. So a 45 s wait of the program lasts 0.45 s at scale 0.01 and
// still looks like 45 s to the code that measured it. A build without the tests (the
// packager's) ignores the variable: its program time is real time.
//
// Unit tests install a FakeClock (ScopedClockOverride) so that retries and deadlines
// run instantly and can be counted.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class IClock {
public:
    virtual ~IClock() = default;
    // Monotonic milliseconds in program time (the 64-bit tick count).
    virtual uint64_t NowMs() = 0;
    // Sleeps for `ms` milliseconds of program time.
    virtual void SleepMs(uint32_t ms) = 0;
    // The wall-clock time (CLOCK_REALTIME) for time stamps in names; never scaled.
    virtual struct timespec WallTime();
};

// The clock in force: the installed override, else the real scaled clock.
IClock& GetClock();

// Shorthands for GetClock().NowMs() / SleepMs().
uint64_t TickCountMs();
void SleepMs(uint32_t ms);

// Sleeps `ms` real milliseconds whatever the time scale, for waits that serve the
// wall clock (two time-stamped file names a tick apart). An installed test clock
// gets it as an ordinary sleep.
void SleepRealMs(uint32_t ms);

// Shorthand for GetClock().WallTime().
struct timespec WallTime();

// Sleeps, in real time, only until the wall clock enters its next millisecond. An
// installed test clock gets it as a sleep of 1 ms.
void SleepUntilNextWallMs();

// Whether this build reads ZENTAG_TIME_SCALE at all (a build with the tests).
bool TimeScaleHonoured();
// The factor read once from ZENTAG_TIME_SCALE (1.0 when unset, empty, not a number,
// not finite or not above 0, and always in a build that does not honour it).
double TimeScale();
// Parses a ZENTAG_TIME_SCALE text as TimeScale() does (null = unset).
double ParseTimeScale(const char* text);

// Converts a wait of `ms` program milliseconds into the real wait to pass to poll(),
// select() or a socket time-out. A negative value (an infinite poll) stays -1; a
// positive wait never becomes 0, so a short wait still waits; the result is clamped
// to INT32_MAX.
int RealWaitMs(int64_t ms);
// The same with an explicit scale (for tests and for callers that already hold one).
int RealWaitMs(int64_t ms, double scale);

// A wait of `programMs` as it lasted in real time, for the lines that tell the user
// how long the program waited: "250 ms", "45 s", "10 minutes" (whole minutes and
// seconds are said so, anything else in milliseconds).
std::string WaitedText(uint64_t programMs);
std::string WaitedText(uint64_t programMs, double scale);

// The real clock: CLOCK_MONOTONIC with the time scale applied.
class RealClock final : public IClock {
public:
    explicit RealClock(double scale);
    uint64_t NowMs() override;
    void SleepMs(uint32_t ms) override;

private:
    double scale_;
};

// A clock for unit tests: "now" moves only when something sleeps or the test
// advances it. Every sleep is recorded. Safe to use from several threads. Its wall
// clock starts at kFakeWallStartMs and moves with "now".
class FakeClock final : public IClock {
public:
    static constexpr int64_t kFakeWallStartMs = 1700000000123; // 2023-11-14 22:13:20.123 UTC

    explicit FakeClock(uint64_t startMs = 1000000);
    uint64_t NowMs() override;
    void SleepMs(uint32_t ms) override;
    struct timespec WallTime() override;

    void Advance(uint64_t ms);
    std::vector<uint32_t> Sleeps() const;
    uint64_t TotalSleptMs() const;

private:
    const uint64_t startMs_;
    std::atomic<uint64_t> now_;
    mutable std::mutex mutex_;
    std::vector<uint32_t> sleeps_;
};

// Installs `clock` for the current scope (process-wide); restores the previous
// clock when it ends. The clock is borrowed and must outlive the override.
class ScopedClockOverride {
public:
    explicit ScopedClockOverride(IClock& clock);
    ~ScopedClockOverride();
    ScopedClockOverride(const ScopedClockOverride&) = delete;
    ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;

private:
    IClock* previous_;
};

} // namespace platform
