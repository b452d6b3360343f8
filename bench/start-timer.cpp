// Times whole runs of two programs, paired and interleaved (the order swaps from
// pair to pair), each started with posix_spawnp and waited for here, so that no
// script interpreter's own start-up or scheduling is part of a run's time. Both
// run with this program's environment, standard input and output on /dev/null.
// Prints one line per pair: the wall seconds of the first and of the second
// program, then their CPU seconds (user and system). bench/bench.py's start-up row
// runs it; it is not a test.
//
//   start_timer ROUNDS FIRST [ARG...] -- SECOND [ARG...]
//
// Exits 0 when every run exited 0, 1 when one did not (its command line on
// standard error), 2 on a usage or start fault.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Timing {
    double wall = 0;
    double cpu = 0;
    bool ok = false;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

Timing RunOnce(const std::vector<char*>& argv, const posix_spawn_file_actions_t& actions)
{
    Timing timing;
    timespec start{};
    timespec end{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t child = 0;
    if (::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) return timing;
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) return timing;
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    timing.wall =
        static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
    timing.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    timing.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return timing;
}

void Complain(const std::vector<char*>& argv)
{
    std::string line;
    for (char* arg : argv) {
        if (!arg) break;
        line += (line.empty() ? "" : " ") + std::string(arg);
    }
    std::fprintf(stderr, "start_timer: %s failed\n", line.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    int split = 0;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--") {
            split = i;
            break;
        }
    }
    const long rounds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    if (rounds <= 0 || split <= 2 || split + 1 >= argc) {
        std::fprintf(stderr, "usage: %s ROUNDS FIRST [ARG...] -- SECOND [ARG...]\n", argv[0]);
        return 2;
    }
    std::vector<char*> first(argv + 2, argv + split);
    std::vector<char*> second(argv + split + 1, argv + argc);
    first.push_back(nullptr);
    second.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    int status = 0;
    for (long i = 0; i < rounds && status == 0; ++i) {
        Timing a;
        Timing b;
        if (i % 2 == 0) {
            a = RunOnce(first, actions);
            b = RunOnce(second, actions);
        } else {
            b = RunOnce(second, actions);
            a = RunOnce(first, actions);
        }
        if (!a.ok) Complain(first);
        if (!b.ok) Complain(second);
        if (!a.ok || !b.ok) {
            status = 1;
            break;
        }
        std::printf("%.9f %.9f %.9f %.9f\n", a.wall, b.wall, a.cpu, b.cpu);
    }
    ::posix_spawn_file_actions_destroy(&actions);
    return status;
}
