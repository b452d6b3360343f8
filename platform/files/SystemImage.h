#pragma once
// Where the "machine" lives. With ZENTAG_SYSTEM set (and not empty) everything is
// under that folder:
//   $ZENTAG_SYSTEM/HKLM.reg, HKCU.reg, devices, drivers, spool, locks
// Otherwise the machine part is shared and the user part is the user's own:
//   /etc/zentag/HKLM.reg, /etc/zentag/devices, /etc/zentag/drivers,
//   /var/spool/zentag, /run/lock/zentag,
//   $XDG_CONFIG_HOME/zentag/HKCU.reg (an unset or relative XDG_CONFIG_HOME means
//   ~/.config; ~ is $HOME, else the account's home folder).
// Folders are returned without a trailing '/'. The environment is read on every
// call, so a test may change it between calls.
#include <string>

#include "platform/files/UniqueFd.h"

namespace platform {

class SystemImage {
public:
    // The ZENTAG_SYSTEM folder, or empty when the defaults apply.
    static std::string Root();

    static std::string MachineRegistryFile();
    // Empty when no home folder can be found (the user hive then cannot be used).
    static std::string UserRegistryFile();
    static std::string DevicesPath();
    static std::string DriverFolder();
    static std::string SpoolFolder();
    static std::string LockFolder();

    // The lock and spool folders are shared by every user: opened without following
    // a link and used only when trusted (platform/files/SharedFolder.h); a missing one is
    // made (mode 1777, parents as needed) by root only, or in a system image that
    // only the user may write to; an existing one is left as it is. Not Valid, with a
    // line on standard error, when the folder cannot be used; a missing one's line
    // names the command that makes it (the install's tmpfiles.d rule).
    static UniqueFd OpenLockFolder();
    static UniqueFd OpenSpoolFolder();
    // Whether the folder can be opened so.
    static bool EnsureLockFolder();
    static bool EnsureSpoolFolder();
};

} // namespace platform
