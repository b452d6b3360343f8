/*
 * Holds the console writer's current sink and open-line flag as atomics, with standard output as
 * the default. CScopedConsoleSink swaps both in and restores them on destruction, so scopes must
 * end in reverse order.
 */
#include "common/ConsoleSink.h"

#include <atomic>
#include <cstdio>

namespace {

CStandardOutputSink g_standardOutput;
// Read by the HTTPS progress thread too.
std::atomic<IConsoleSink*> g_sink{&g_standardOutput};
std::atomic<bool> g_lineOpen{false};

} // namespace

bool CStandardOutputSink::Write(const char* data, std::size_t size)
{
    // An empty write succeeds without calling fwrite; the flush still runs after a failed write,
    // and either failure makes the result false.
    bool written = size == 0 || std::fwrite(data, 1, size, stdout) == size;
    written = std::fflush(stdout) == 0 && written;
    return written;
}

IConsoleSink& CurrentConsoleSink() { return *g_sink.load(); }

bool ConsoleLineOpen() { return g_lineOpen.load(); }

void SetConsoleLineOpen(bool open) { g_lineOpen.store(open); }

CScopedConsoleSink::CScopedConsoleSink(IConsoleSink& sink)
    : previous_(g_sink.exchange(&sink)), previousLineOpen_(g_lineOpen.exchange(false))
{
}

CScopedConsoleSink::~CScopedConsoleSink()
{
    g_sink.store(previous_);
    g_lineOpen.store(previousLineOpen_);
}
