#include "platform/process/StopSignals.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/process/TempRegistry.h"

namespace platform {

namespace {

constexpr size_t kLineCapacity = 1024;

// Two buffers: the run fills the one not shown, then shows it, so the handler
// never reads a line half written.
char g_lines[2][kLineCapacity];
std::atomic<int> g_shown{-1}; // index of the line due, -1 for none
std::atomic<size_t> g_lengths[2];
std::atomic<bool> g_lineOpen{false};
std::atomic<bool> g_stopping{false};
pid_t g_mainThread = 0;

void WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void WriteText(int fd, const char* text) { WriteAll(fd, text, std::strlen(text)); }

const char* SignalName(int number)
{
    switch (number) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

void OnStopSignal(int number)
{
    // Another thread (the HTTPS client's) hands the signal to the main thread, whose
    // work it is to stop: nothing else then runs on beside the clean-up.
    if (static_cast<pid_t>(syscall(SYS_gettid)) != g_mainThread) {
        syscall(SYS_tgkill, getpid(), g_mainThread, number);
        return;
    }
    if (g_stopping.exchange(true)) _exit(128 + number);
    RemoveRegisteredTempPaths();
    if (g_lineOpen.load()) WriteText(STDOUT_FILENO, "\n");
    const int due = g_shown.load();
    if (due >= 0) WriteAll(STDOUT_FILENO, g_lines[due], g_lengths[due].load());
    WriteText(STDERR_FILENO, "Zentag: stopped by ");
    WriteText(STDERR_FILENO, SignalName(number));
    WriteText(STDERR_FILENO, "\n");
    _exit(128 + number);
}

// Only for its effect: a write to a pipe whose reader has gone then fails with
// EPIPE, and the run ends as for any lost output (a caught signal, unlike an
// ignored one, is back to its default in a program started from here).
void OnBrokenPipe(int) {}

} // namespace

void StopSignals::Install()
{
    PrepareTempRegistry();
    g_mainThread = static_cast<pid_t>(syscall(SYS_gettid));
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        // Not deferred: a second signal enters the handler again and ends the run.
        action.sa_flags = SA_NODEFER;
        sigaction(number, &action, nullptr);
    }
    struct sigaction old {};
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
        struct sigaction action {};
        action.sa_handler = OnBrokenPipe;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGPIPE, &action, nullptr);
    }
}

void StopSignals::SetDueLine(std::string_view line)
{
    if (line.empty()) {
        g_shown.store(-1);
        return;
    }
    const int shown = g_shown.load();
    const int next = shown == 0 ? 1 : 0;
    const size_t size = line.size() < kLineCapacity ? line.size() : kLineCapacity - 1;
    std::memcpy(g_lines[next], line.data(), size);
    g_lengths[next].store(size);
    g_shown.store(next);
}

void StopSignals::SetLineOpen(bool open) { g_lineOpen.store(open); }

} // namespace platform
