#include "platform/process/TempRegistry.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/process/SharedLibrary.h"

namespace platform::temp_registry {

constexpr int kSlots = 64;
constexpr int kMaxDepth = 32;

enum SlotState : int { kFree = 0, kWriting = 1, kReady = 2 };

struct Slot {
    std::atomic<int> state{kFree};
    TempKind kind = TempKind::File;
    char path[PATH_MAX] = {};
};

struct Table {
    Slot slots[kSlots];
};

} // namespace platform::temp_registry

using platform::temp_registry::Table;

// The program's table, found by name from the shared libraries' copies of this file.
extern "C" __attribute__((visibility("default"))) Table* zentag_temp_registry()
{
    static Table table;
    return &table;
}

namespace platform {

using temp_registry::kFree;
using temp_registry::kMaxDepth;
using temp_registry::kReady;
using temp_registry::kSlots;
using temp_registry::kWriting;
using temp_registry::Slot;

namespace {

using Accessor = Table* (*)();

Table& TheTable()
{
    // The program exports its accessor; a library finds it there, and anything that
    // does not export one (a test binary, a library loaded elsewhere) uses its own.
    static Table* const table = [] {
        void* found = SharedLibrary::ProcessSymbol("zentag_temp_registry");
        return found != nullptr ? reinterpret_cast<Accessor>(found)() : zentag_temp_registry();
    }();
    return *table;
}

struct Dirent64 {
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

bool IsDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

void RemoveEntriesAt(int folder, int depth);

void RemoveEntryAt(int folder, const char* name, unsigned char type, int depth)
{
    if (type != DT_DIR) {
        if (unlinkat(folder, name, 0) == 0 || errno != EISDIR) return;
    }
    if (depth >= kMaxDepth) return;
    const int sub = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) return;
    RemoveEntriesAt(sub, depth + 1);
    close(sub);
    unlinkat(folder, name, AT_REMOVEDIR);
}

// readdir may allocate: the entries are read with the system call itself.
void RemoveEntriesAt(int folder, int depth)
{
    alignas(8) char buffer[4096];
    // Entries removed while the folder is read may shift the rest: read again from
    // the start until a pass finds nothing.
    for (int pass = 0; pass < 8; ++pass) {
        if (lseek(folder, 0, SEEK_SET) != 0) return;
        bool found = false;
        for (;;) {
            const long n = syscall(SYS_getdents64, folder, buffer, sizeof buffer);
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const Dirent64*>(buffer + at);
                if (entry->reclen == 0) break;
                at += entry->reclen;
                if (IsDotOrDotDot(entry->name)) continue;
                found = true;
                RemoveEntryAt(folder, entry->name, entry->type, depth);
            }
        }
        if (!found) return;
    }
}

void RemoveTreeNow(const char* path)
{
    if (unlink(path) == 0 || errno == ENOENT) return;
    const int folder = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return;
    RemoveEntriesAt(folder, 0);
    close(folder);
    rmdir(path);
}

} // namespace

void PrepareTempRegistry() { TheTable(); }

int RegisterTempPath(const std::string& path, TempKind kind)
{
    if (path.empty() || path.size() >= PATH_MAX) return -1;
    Table& table = TheTable();
    for (int i = 0; i < kSlots; ++i) {
        Slot& slot = table.slots[i];
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kWriting)) continue;
        slot.kind = kind;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.state.store(kReady);
        return i;
    }
    return -1;
}

void UnregisterTempPath(int slot)
{
    if (slot < 0 || slot >= kSlots) return;
    TheTable().slots[slot].state.store(kFree);
}

void RemoveRegisteredTempPaths() noexcept
{
    Table& table = TheTable();
    for (Slot& slot : table.slots) {
        // A slot being written is skipped: its path is not whole yet.
        if (slot.state.load() != kReady) continue;
        if (slot.kind == TempKind::Tree) {
            RemoveTreeNow(slot.path);
        } else if (unlink(slot.path) != 0 && errno == EISDIR) {
            rmdir(slot.path);
        }
    }
}

} // namespace platform
