#pragma once
// Runs a program with an argument vector (posix_spawn, never a shell) and a given
// environment, feeds its standard input, captures standard output and standard error
// byte for byte, and kills its whole process group when the time limit passes, so a
// test never hangs on it.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace harness {

struct ProcessSpec {
    std::string path;              // the executable
    std::vector<std::string> argv; // argv[0] included; empty: {path}
    std::vector<std::string> env;  // "NAME=value" entries, the whole environment
    std::string workingDir;        // empty: the test's own
    std::string stdinData;         // written to the child's standard input, then closed
    std::chrono::milliseconds timeout{60000};
    // Called over and over while the program runs, with its process id and its output
    // so far (a test sends it a signal from here, for one).
    std::function<void(pid_t pid, const std::string& out, const std::string& err)> whileRunning;
};

struct RunResult {
    bool started = false; // false when the program could not be started
    bool exited = false;  // ended by exit (exitStatus is valid)
    int exitStatus = -1;
    int termSignal = 0;    // the signal that ended it, when not exited
    bool timedOut = false; // killed at the time limit
    std::string out;
    std::string err;
    std::chrono::milliseconds elapsed{0};
    // Processor time (user and system) the program used, once it was reaped.
    std::chrono::microseconds cpu{0};
};

RunResult RunProcess(const ProcessSpec& spec);

// Human-readable summary for assertion messages.
std::string Describe(const RunResult& result);

} // namespace harness
