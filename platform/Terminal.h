#pragma once
// Whether a person watches standard output: progress records, which redraw one line
// with carriage returns, are for a terminal only; a file or a pipe gets none.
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

} // namespace platform
