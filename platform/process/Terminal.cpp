#include "platform/process/Terminal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <termios.h>
#include <unistd.h>

#include "platform/memory/SecureClear.h"

namespace platform {

namespace {

// -1: ask the system; 0 or 1: the answer a test set.
std::atomic<int> g_forced{-1};

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kStopSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];

// What a stop signal restores while a secret is being typed: the handler may only
// look at what was set before it was installed.
int g_echoOffTerminal = -1;
int g_echoOffPrompt = -1;
struct termios g_echoOnSettings {};
struct sigaction g_previous[kStopSignalCount];

void WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Gives the terminal its echo back and hands the signal on to the handler that was
// there before (the run's own clean-up, or the default).
void OnStopWhileEchoOff(int number)
{
    tcsetattr(g_echoOffTerminal, TCSANOW, &g_echoOnSettings);
    // The prompt's line ends before whatever the run says on its way out.
    WriteAll(g_echoOffPrompt, "\n", 1);
    for (std::size_t i = 0; i < kStopSignalCount; ++i) {
        if (kStopSignals[i] == number) sigaction(number, &g_previous[i], nullptr);
    }
    // Blocked while this handler runs: taken by the previous one on return.
    raise(number);
}

// Echo off on the terminal for as long as the object lives.
class EchoOff {
public:
    EchoOff(int terminal, int prompt)
    {
        struct termios settings {};
        if (tcgetattr(terminal, &settings) != 0) return;
        g_echoOnSettings = settings;
        g_echoOffTerminal = terminal;
        g_echoOffPrompt = prompt;
        for (std::size_t i = 0; i < kStopSignalCount; ++i) {
            struct sigaction action {};
            action.sa_handler = OnStopWhileEchoOff;
            sigemptyset(&action.sa_mask);
            sigaction(kStopSignals[i], nullptr, &g_previous[i]);
            // A signal the process ignores stays ignored.
            if (g_previous[i].sa_handler != SIG_IGN) sigaction(kStopSignals[i], &action, nullptr);
        }
        settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
        active_ = tcsetattr(terminal, TCSAFLUSH, &settings) == 0;
        if (!active_) RestoreHandlers();
    }
    ~EchoOff()
    {
        if (!active_) return;
        tcsetattr(g_echoOffTerminal, TCSAFLUSH, &g_echoOnSettings);
        RestoreHandlers();
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

    bool Active() const { return active_; }

private:
    static void RestoreHandlers()
    {
        for (std::size_t i = 0; i < kStopSignalCount; ++i) {
            if (g_previous[i].sa_handler != SIG_IGN) sigaction(kStopSignals[i], &g_previous[i], nullptr);
        }
    }

    bool active_ = false;
};

// Byte by byte, so that nothing behind the line end is taken from the input.
SecretLine ReadLine(int input, std::string& secret)
{
    secret.clear();
    bool any = false;
    for (;;) {
        char c = 0;
        const ssize_t n = read(input, &c, 1);
        if (n < 0) {
            if (errno == EINTR) continue;
            SecureClear(secret);
            return SecretLine::Failed;
        }
        if (n == 0) break;
        any = true;
        if (c == '\n') break;
        if (secret.size() == kMaxSecretLine) {
            SecureClear(secret);
            return SecretLine::TooLong;
        }
        secret.push_back(c);
    }
    if (!any) return SecretLine::NoLine;
    if (!secret.empty() && secret.back() == '\r') secret.pop_back();
    return SecretLine::Read;
}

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

SecretLine ReadSecretLine(int input, int promptOutput, const std::string& prompt, std::string& secret)
{
    // A reserve large enough for any accepted line: growing would leave copies of
    // the secret in freed memory.
    SecureClear(secret);
    secret.reserve(kMaxSecretLine + 1);
    if (isatty(input) != 1) return ReadLine(input, secret);
    const EchoOff echoOff(input, promptOutput);
    // Said only once what is typed can no longer be seen.
    if (!echoOff.Active()) return SecretLine::Failed;
    WriteAll(promptOutput, prompt.data(), prompt.size());
    const SecretLine read = ReadLine(input, secret);
    // The line end typed was not echoed either.
    WriteAll(promptOutput, "\n", 1);
    return read;
}

} // namespace platform
