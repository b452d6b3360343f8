#pragma once
// Keeping a secret the process holds out of core dumps and away from other
// processes of the same user (ptrace, /proc/<pid>/mem and environ).

namespace platform {

// Makes the process not dumpable for the rest of its life. False when the system
// refused.
bool MakeProcessUndumpable();

// Whether the process may still be dumped.
bool IsProcessDumpable();

} // namespace platform
