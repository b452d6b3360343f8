/*
 * Decides elevation from the effective uid and three environment variables. The environment reader
 * can be injected, so tests can check it without root.
 */
#include "platform/process/Elevation.h"

#include <cstdlib>
#include <unistd.h>

namespace platform {

bool Elevation::IsElevated(uid_t effectiveUid, const EnvReader& getEnv)
{
    if (effectiveUid != 0) return false;
    // Any one of the three set non-empty is enough; an empty value counts as unset.
    for (const char* name : {"SUDO_UID", "PKEXEC_UID", "DOAS_USER"}) {
        const char* value = getEnv(name);
        if (value != nullptr && value[0] != '\0') return true;
    }
    return false;
}

bool Elevation::IsProcessElevated()
{
    return IsElevated(geteuid(), [](const char* name) { return std::getenv(name); });
}

} // namespace platform
