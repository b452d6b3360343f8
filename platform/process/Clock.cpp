/*
 * Implements program time. A process-wide atomic pointer chooses between an installed test clock
 * and one RealClock, built on first use, that divides CLOCK_MONOTONIC by the scale and multiplies
 * sleeps by it. The scale is read once from the environment, and only in builds that define
 * ZENTAG_TEST_CLOCK. Helpers turn program-time waits into real poll time-outs and into text for
 * the user. ScopedClockOverride swaps the pointer in and puts the previous one back.
 */
#include "platform/process/Clock.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

namespace platform {

namespace {

// Null means no override, and GetClock falls back to the real clock; each call loads it afresh, so
// an override takes effect at once.
std::atomic<IClock*> g_override{nullptr};

RealClock& TheRealClock()
{
    // A function-local static is built once, even when first calls race, and only after TimeScale
    // has read the environment.
    static RealClock clock(TimeScale());
    return clock;
}

} // namespace

double ParseTimeScale(const char* text)
{
    if (text == nullptr || *text == '\0') return 1.0;
    // from_chars reads "0.01" the same under every locale.
    const char* end = text + std::strlen(text);
    while (end > text && (end[-1] == ' ' || end[-1] == '\t')) --end;
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(text, end, value);
    // Leftover characters ("0.5x"), a range error, inf, NaN, zero or a negative value all fall
    // back to 1.0; "2" gives 2.0.
    if (ec != std::errc() || ptr != end || !std::isfinite(value) || value <= 0.0) return 1.0;
    return value;
}

bool TimeScaleHonoured()
{
#ifdef ZENTAG_TEST_CLOCK
    return true;
#else
    return false;
#endif
}

double TimeScale()
{
    // A static const, so a later setenv in the process changes nothing.
    static const double scale = TimeScaleHonoured() ? ParseTimeScale(std::getenv("ZENTAG_TIME_SCALE")) : 1.0;
    return scale;
}

int RealWaitMs(int64_t ms, double scale)
{
    if (ms < 0) return -1;
    if (ms == 0) return 0;
    // ceil keeps a short wait alive: 45000 ms at 0.01 gives 450, and 1 ms at 0.01 gives ceil(0.01)
    // = 1.
    double real = std::ceil(static_cast<double>(ms) * scale);
    // Only an explicit scale of zero or below gets here, since a positive product ceils to at
    // least 1.
    if (real < 1.0) return 1;
    if (real >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(real);
}

int RealWaitMs(int64_t ms) { return RealWaitMs(ms, TimeScale()); }

std::string WaitedText(uint64_t programMs, double scale)
{
    // Rounded to whole real ms: 45000 at 0.01 gives "450 ms", 4500000 at 0.01 gives "45 s", and
    // 600000 at 1 gives "10 minutes".
    const auto real = static_cast<uint64_t>(std::llround(static_cast<double>(programMs) * scale));
    if (real >= 60000 && real % 60000 == 0) {
        const uint64_t minutes = real / 60000;
        return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
    }
    if (real >= 1000 && real % 1000 == 0) return std::to_string(real / 1000) + " s";
    return std::to_string(real) + " ms";
}

std::string WaitedText(uint64_t programMs) { return WaitedText(programMs, TimeScale()); }

// A NaN scale fails the comparison too, so NowMs never divides by zero or NaN.
RealClock::RealClock(double scale) : scale_(scale > 0.0 && std::isfinite(scale) ? scale : 1.0) {}

uint64_t RealClock::NowMs()
{
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    double realMs = static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
    // At scale 0.01, one real ms moves program time 100 ms; the fraction is truncated.
    return static_cast<uint64_t>(realMs / scale_);
}

void RealClock::SleepMs(uint32_t ms)
{
    if (ms == 0) return;
    // For example, 45000 ms at 0.01 is 4.5e8 ns, which gives tv_sec 0 and tv_nsec 450000000.
    double ns = static_cast<double>(ms) * scale_ * 1e6;
    if (ns < 1.0) ns = 1.0;
    struct timespec req {};
    req.tv_sec = static_cast<time_t>(ns / 1e9);
    req.tv_nsec = static_cast<long>(ns - static_cast<double>(req.tv_sec) * 1e9);
    // Rounding in the double subtraction could reach 1e9 ns, which nanosleep rejects.
    if (req.tv_nsec >= 1000000000L) req.tv_nsec = 999999999L;
    // A signal makes nanosleep store the time left in rem, and the loop goes on with it, so the
    // whole wait is kept.
    struct timespec rem {};
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

struct timespec IClock::WallTime()
{
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts;
}

FakeClock::FakeClock(uint64_t startMs) : startMs_(startMs), now_(startMs) {}

uint64_t FakeClock::NowMs() { return now_.load(); }

struct timespec FakeClock::WallTime()
{
    // Wall time moves with the fake now: start 1000000 and now 1000250 give kFakeWallStartMs +
    // 250.
    const int64_t ms = kFakeWallStartMs + static_cast<int64_t>(now_.load() - startMs_);
    struct timespec ts {};
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    return ts;
}

void FakeClock::SleepMs(uint32_t ms)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded under the mutex so Sleeps returns the sleeps in call order. Now is advanced
        // after the lock is dropped.
        sleeps_.push_back(ms);
    }
    // Returns at once; the jump lets deadlines that follow be met without real waiting.
    now_.fetch_add(ms);
}

void FakeClock::Advance(uint64_t ms) { now_.fetch_add(ms); }

std::vector<uint32_t> FakeClock::Sleeps() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A copy is taken under the lock, so the caller can iterate while other threads go on
    // sleeping.
    return sleeps_;
}

uint64_t FakeClock::TotalSleptMs() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t total = 0;
    for (uint32_t s : sleeps_) total += s;
    return total;
}

IClock& GetClock()
{
    IClock* clock = g_override.load();
    return clock != nullptr ? *clock : TheRealClock();
}

uint64_t TickCountMs() { return GetClock().NowMs(); }

void SleepMs(uint32_t ms) { GetClock().SleepMs(ms); }

void SleepRealMs(uint32_t ms)
{
    IClock* clock = g_override.load();
    if (clock != nullptr) {
        clock->SleepMs(ms);
        return;
    }
    // A temporary clock at scale 1.0 bypasses the configured scale; only its sleep is used.
    RealClock(1.0).SleepMs(ms);
}

struct timespec WallTime() { return GetClock().WallTime(); }

void SleepUntilNextWallMs()
{
    IClock* clock = g_override.load();
    if (clock != nullptr) {
        clock->SleepMs(1);
        return;
    }
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct timespec req {};
    // For example, tv_nsec 123456789 leaves 456789 ns into the millisecond, so the sleep is 543211
    // ns; exactly on a boundary it sleeps a full millisecond.
    req.tv_nsec = 1000000L - now.tv_nsec % 1000000L;
    struct timespec rem {};
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

// The exchange installs the new clock and keeps the old one in one step, so nested overrides
// unwind when destroyed in reverse order.
ScopedClockOverride::ScopedClockOverride(IClock& clock) : previous_(g_override.exchange(&clock)) {}

ScopedClockOverride::~ScopedClockOverride() { g_override.store(previous_); }

} // namespace platform
