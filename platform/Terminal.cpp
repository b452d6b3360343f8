#include "platform/Terminal.h"

#include <atomic>
#include <unistd.h>

namespace platform {

namespace {

// -1: ask the system; 0 or 1: the answer a test set.
std::atomic<int> g_forced{-1};

} // namespace

bool IsStandardOutputTerminal()
{
    const int forced = g_forced.load();
    if (forced >= 0) return forced == 1;
    return isatty(STDOUT_FILENO) == 1;
}

ScopedStandardOutputTerminal::ScopedStandardOutputTerminal(bool terminal)
    : previous_(g_forced.exchange(terminal ? 1 : 0))
{
}

ScopedStandardOutputTerminal::~ScopedStandardOutputTerminal() { g_forced.store(previous_); }

} // namespace platform
