/*
 * Runs a program through posix_spawn in a process group of its own, with pipes on its three
 * standard streams. A single loop then reaps it without blocking, calls the whileRunning hook,
 * writes its input and reads both outputs through poll. The loop ends when the program has ended
 * and its output pipes are closed or the drain time has passed, or when the deadline passes and
 * the group is killed. The RunResult holds the exit status or signal, the output, and the wall and
 * processor times, and Describe renders it for assertion messages.
 */
#include "ProgramRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace harness {

namespace {

// After the program has ended, output still in flight (or held open by something it
// started) is read for this long before the rest of its group is killed.
constexpr std::chrono::milliseconds kDrainAfterExit{2000};

// Owns both ends of one pipe. A closed end is set to -1, and RunProcess treats -1 as closed
// everywhere. O_CLOEXEC keeps the ends out of the child except where the dup2 actions place them
// on descriptors 0, 1 and 2.
struct Pipe {
    int fd[2] = {-1, -1};
    bool Open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
    void CloseRead() { CloseOne(0); }
    void CloseWrite() { CloseOne(1); }
    void CloseOne(int i)
    {
        if (fd[i] >= 0) ::close(fd[i]);
        fd[i] = -1;
    }
    ~Pipe()
    {
        CloseOne(0);
        CloseOne(1);
    }
};

// The pointers borrow the strings' buffers, so items must outlive the returned vector. The
// trailing null ends the array as posix_spawn requires.
std::vector<char*> CStrings(const std::vector<std::string>& items)
{
    std::vector<char*> out;
    out.reserve(items.size() + 1);
    for (const std::string& s : items) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

// Returns false and closes fd, setting it to -1, at end of file or on a real error. On EINTR or
// EAGAIN it keeps fd open for the next poll.
bool ReadSome(int& fd, std::string& sink)
{
    char buffer[16384];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        sink.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    ::close(fd);
    fd = -1;
    return false;
}

} // namespace

RunResult RunProcess(const ProcessSpec& spec)
{
    using Clock = std::chrono::steady_clock;
    RunResult result;
    const auto start = Clock::now();

    Pipe in, out, err;
    // On failure result.started stays false and nothing has been spawned.
    if (!in.Open() || !out.Open() || !err.Open()) return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
    if (!spec.workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, spec.workingDir.c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t mask;
    sigemptyset(&mask);
    // An empty mask means the child does not inherit signals the test has blocked. The defaults
    // set below give these four signals their default action in the child.
    posix_spawnattr_setsigmask(&attr, &mask);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Its own process group, so that a time-out ends whatever it started too.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> argv = spec.argv.empty() ? std::vector<std::string>{spec.path} : spec.argv;
    std::vector<char*> cargv = CStrings(argv);
    std::vector<char*> cenv = CStrings(spec.env);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, spec.path.c_str(), &actions, &attr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent drops its copies of the child's ends. If it kept a write end, the output pipes
    // would never reach end of file, and the child would never see end of input.
    in.CloseRead();
    out.CloseWrite();
    err.CloseWrite();
    if (rc != 0) {
        result.err = std::string("posix_spawn failed: ") + std::strerror(rc);
        return result;
    }
    result.started = true;

    // Standard input: written without blocking as the child reads it.
    std::size_t stdinDone = 0;
    // With no input, stdin is closed at once so that the child reads end of file.
    if (spec.stdinData.empty()) {
        in.CloseWrite();
    } else {
        ::fcntl(in.fd[1], F_SETFL, O_NONBLOCK);
    }

    const auto deadline = start + spec.timeout;
    bool reaped = false;
    int status = 0;
    struct rusage usage {};
    Clock::time_point drainUntil{};
    for (;;) {
        if (!reaped) {
            // wait4 rather than waitpid so the child's resource usage is collected for result.cpu.
            pid_t w = ::wait4(pid, &status, WNOHANG, &usage);
            if (w == pid) {
                reaped = true;
                // For example, an exit at 1.0 s means output is read until 3.0 s, unless both
                // pipes close sooner.
                drainUntil = Clock::now() + kDrainAfterExit;
                in.CloseWrite();
            }
        }
        if (!reaped && spec.whileRunning) spec.whileRunning(pid, result.out, result.err);
        const auto now = Clock::now();
        // The loop stops only after a reap: either both outputs are at end of file or the drain
        // time is over.
        if (reaped && ((out.fd[0] < 0 && err.fd[0] < 0) || now >= drainUntil)) break;
        if (!reaped && now >= deadline) {
            result.timedOut = true;
            ::kill(-pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            reaped = true;
            // What it wrote up to now is kept; nothing more is awaited.
            drainUntil = now;
            break;
        }
        struct pollfd fds[3];
        nfds_t count = 0;
        int outIndex = -1, errIndex = -1, inIndex = -1;
        if (out.fd[0] >= 0) {
            fds[count] = {out.fd[0], POLLIN, 0};
            outIndex = static_cast<int>(count++);
        }
        if (err.fd[0] >= 0) {
            fds[count] = {err.fd[0], POLLIN, 0};
            errIndex = static_cast<int>(count++);
        }
        if (in.fd[1] >= 0) {
            fds[count] = {in.fd[1], POLLOUT, 0};
            inIndex = static_cast<int>(count++);
        }
        // The 20 ms limit brings the loop back to wait4, the hook and the deadline even when no
        // pipe is ready.
        int ready = ::poll(fds, count, 20);
        if (ready <= 0) continue;
        if (outIndex >= 0 && (fds[outIndex].revents & (POLLIN | POLLHUP | POLLERR))) ReadSome(out.fd[0], result.out);
        if (errIndex >= 0 && (fds[errIndex].revents & (POLLIN | POLLHUP | POLLERR))) ReadSome(err.fd[0], result.err);
        if (inIndex >= 0 && (fds[inIndex].revents & (POLLOUT | POLLERR | POLLHUP))) {
            // The reader has gone, so the rest of the input is dropped.
            if (fds[inIndex].revents & (POLLERR | POLLHUP)) {
                in.CloseWrite();
            } else {
                ssize_t n = ::write(in.fd[1], spec.stdinData.data() + stdinDone, spec.stdinData.size() - stdinDone);
                if (n > 0) stdinDone += static_cast<std::size_t>(n);
                if (n < 0 && errno != EAGAIN && errno != EINTR) in.CloseWrite();
                // Once every byte is written, closing the pipe gives the child end of file.
                if (stdinDone >= spec.stdinData.size()) in.CloseWrite();
            }
        }
    }
    // Something the program started still holds its output open: it goes too. (The
    // group still has a member then, so its id cannot have been reused.)
    if (!result.timedOut && (out.fd[0] >= 0 || err.fd[0] >= 0)) ::kill(-pid, SIGKILL);

    // After a time-out the status is normally that of a signal, and exited stays false even if the
    // status says otherwise.
    if (WIFEXITED(status)) {
        result.exited = !result.timedOut;
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.termSignal = WTERMSIG(status);
    }
    result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    const auto micros = [](const struct timeval& t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
    };
    // Processor time is user time plus system time, each converted from a timeval.
    result.cpu = micros(usage.ru_utime) + micros(usage.ru_stime);
    return result;
}

std::string Describe(const RunResult& result)
{
    std::string text;
    if (!result.started) {
        text = "not started";
    } else if (result.timedOut) {
        text = "timed out after " + std::to_string(result.elapsed.count()) + " ms";
    } else if (result.exited) {
        text = "exit status " + std::to_string(result.exitStatus);
    } else {
        text = "killed by signal " + std::to_string(result.termSignal);
    }
    text += "\n--- stdout ---\n" + result.out + "\n--- stderr ---\n" + result.err;
    return text;
}

} // namespace harness
