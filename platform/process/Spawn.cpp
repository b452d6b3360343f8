/*
 * Starts a program with posix_spawnp in the current environment, with standard input redirected to
 * /dev/null. A process-wide hook, guarded by a mutex, answers instead when one is set.
 */
#include "platform/process/Spawn.h"

#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/types.h>

extern char** environ;

namespace platform {

namespace {

std::mutex g_hookMutex;
SpawnHook g_hook;

} // namespace

void SetSpawnHook(SpawnHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_hook = std::move(hook);
}

bool SpawnDetached(const std::vector<std::string>& argv)
{
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        // The hook runs with the mutex held, so a SetSpawnHook from another thread waits until it
        // returns.
        if (g_hook) return g_hook(argv);
    }
    if (argv.empty() || argv[0].empty()) return false;

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // posix_spawnp takes non-const char pointers; the strings in argv outlive the call.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    // Only descriptor 0 is replaced; standard output and standard error are inherited.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
}

} // namespace platform
