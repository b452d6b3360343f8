#pragma once
// Starting another program: always with an argument vector through posix_spawnp,
// never through a shell, so no argument can change what is run. The child is not
// waited for. Tests install a hook that records what would be started instead.
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Starts argv[0] (looked up in PATH) with the given arguments, standard input from
// /dev/null, without waiting. True when the process was started.
bool SpawnDetached(const std::vector<std::string>& argv);

// While a hook is installed, SpawnDetached calls it instead of starting anything and
// returns its answer. An empty function removes the hook.
using SpawnHook = std::function<bool(const std::vector<std::string>& argv)>;
void SetSpawnHook(SpawnHook hook);

// Installs a hook for one scope and restores "no hook" when it ends.
class ScopedSpawnHook {
public:
    explicit ScopedSpawnHook(SpawnHook hook) { SetSpawnHook(std::move(hook)); }
    ~ScopedSpawnHook() { SetSpawnHook(nullptr); }
    ScopedSpawnHook(const ScopedSpawnHook&) = delete;
    ScopedSpawnHook& operator=(const ScopedSpawnHook&) = delete;
};

} // namespace platform
