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

    // Create the folder (and its parents) when missing. The lock and spool folders
    // are shared by every user: a folder made here gets mode 1777. An existing
    // folder is left as it is. False when it does not exist afterwards.
    static bool EnsureLockFolder();
    static bool EnsureSpoolFolder();
};

} // namespace platform
