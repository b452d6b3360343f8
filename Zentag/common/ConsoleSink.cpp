#include "common/ConsoleSink.h"

#include <atomic>
#include <cstdio>

namespace {

CStandardOutputSink g_standardOutput;
// Read by the HTTPS progress thread too.
std::atomic<IConsoleSink*> g_sink{&g_standardOutput};

} // namespace

bool CStandardOutputSink::Write(const char* data, std::size_t size)
{
    bool written = size == 0 || std::fwrite(data, 1, size, stdout) == size;
    written = std::fflush(stdout) == 0 && written;
    return written;
}

IConsoleSink& CurrentConsoleSink() { return *g_sink.load(); }

CScopedConsoleSink::CScopedConsoleSink(IConsoleSink& sink) : previous_(g_sink.exchange(&sink)) {}

CScopedConsoleSink::~CScopedConsoleSink() { g_sink.store(previous_); }
