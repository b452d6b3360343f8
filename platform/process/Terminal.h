#pragma once
// The terminal the program may be run from: whether a person watches standard
// output (progress records, which redraw one line with carriage returns, are for a
// terminal only; a file or a pipe gets none), and reading a secret typed there
// without showing it.
#include <cstddef>
#include <string>

namespace platform {

// True when standard output is a terminal. Asked anew each call.
bool IsStandardOutputTerminal();

// Makes IsStandardOutputTerminal answer `terminal` while the object lives, for tests
// whose standard output is captured into a file.
class ScopedStandardOutputTerminal {
public:
    explicit ScopedStandardOutputTerminal(bool terminal);
    ~ScopedStandardOutputTerminal();
    ScopedStandardOutputTerminal(const ScopedStandardOutputTerminal&) = delete;
    ScopedStandardOutputTerminal& operator=(const ScopedStandardOutputTerminal&) = delete;

private:
    int previous_;
};

inline constexpr std::size_t kMaxSecretLine = 4096;

enum class SecretLine {
    Read,    // the line is in the secret
    NoLine,  // the input ended before its first byte
    TooLong, // more than kMaxSecretLine bytes before the line end
    Failed,  // the input could not be read (errno says why)
};

// Reads one line from `input` into `secret`, without its line end ("\n", or "\r\n").
// On a terminal `prompt` goes to `promptOutput` and what is typed is not echoed; the
// terminal's settings come back afterwards, also when SIGINT, SIGTERM or SIGHUP ends
// the run meanwhile. From anything else (a pipe, a file) the first line is read as it
// is, without a prompt, and nothing after its line end is taken, so the next call
// reads the next line.
SecretLine ReadSecretLine(int input, int promptOutput, const std::string& prompt, std::string& secret);

} // namespace platform
