#pragma once
// Every temporary file and folder the process makes is entered here while it
// exists, so that a run stopped by a signal can remove them from its handler. The
// entries live in fixed storage and are removed with system calls only, which is
// what a signal handler may do: no allocation, no locks, no stdio.
//
// One table serves the whole process: the program exports it, and a copy of this
// code in a shared library (the converter builds) finds and uses the program's
// table, so the folders a converter makes are removed too.
#include <string>

namespace platform {

enum class TempKind {
    File, // a file (or an empty folder)
    Tree, // a folder and everything in it
};

// Enters a path; the returned slot is handed back to UnregisterTempPath. -1 when the
// table is full or the path too long (the path is then only removed as usual).
int RegisterTempPath(const std::string& path, TempKind kind);
// Forgets a slot (-1 is ignored).
void UnregisterTempPath(int slot);

// Finds the table before any signal handler may need it (finding it is not
// async-signal-safe).
void PrepareTempRegistry();

// Removes every path entered, without following links. Async-signal-safe.
void RemoveRegisteredTempPaths() noexcept;

} // namespace platform
