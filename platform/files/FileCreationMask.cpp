/*
 * Reads the umask from the Umask line of /proc/self/status, and only when that cannot be read
 * falls back to setting and restoring it with umask().
 */
#include "platform/files/FileCreationMask.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace platform {

mode_t FileCreationMask()
{
    // Linux shows it as "Umask:\t0022" in the process's status.
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr)
            found = std::strncmp(line, "Umask:", 6) == 0 && std::sscanf(line + 6, "%o", &mask) == 1;
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask & 0777);
    }
    // This fallback briefly sets 022, then puts the old mask back.
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

} // namespace platform
