#pragma once
// "The process runs elevated": the effective user is root AND the run was raised
// from a user account (SUDO_UID, PKEXEC_UID or DOAS_USER set and not empty). A root
// login is not elevated.
#include <functional>
#include <sys/types.h>

namespace platform {

class Elevation {
public:
    using EnvReader = std::function<const char*(const char*)>;

    static bool IsProcessElevated();
    static bool IsElevated(uid_t effectiveUid, const EnvReader& getEnv);
};

} // namespace platform
