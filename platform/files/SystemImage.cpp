#include "platform/files/SystemImage.h"

#include "platform/files/Paths.h"
#include "platform/files/SharedFolder.h"

#include <cstdlib>
#include <sys/stat.h>

namespace platform {

namespace {

// The machine folder for a file that lives in /etc/zentag by default.
std::string MachinePath(const char* name)
{
    std::string root = SystemImage::Root();
    return JoinPath(root.empty() ? "/etc/zentag" : root, name);
}

// How root makes a missing shared folder: the machine's by the install's tmpfiles.d
// rule, a system image's by hand.
std::string SharedFolderMaker(const std::string& folder)
{
    if (SystemImage::Root().empty()) return "systemd-tmpfiles --create " ZENTAG_TMPFILES_RULE;
    return "mkdir -m 1777 " + folder;
}

UniqueFd OpenShared(const std::string& folder) { return OpenSharedFolder(folder, SharedFolderMaker(folder)); }

} // namespace

std::string SystemImage::Root()
{
    const char* root = std::getenv("ZENTAG_SYSTEM");
    if (root == nullptr || root[0] == '\0') return {};
    return StripTrailingSeparators(root);
}

std::string SystemImage::MachineRegistryFile() { return MachinePath("HKLM.reg"); }

std::string SystemImage::UserRegistryFile()
{
    std::string root = Root();
    if (!root.empty()) return JoinPath(root, "HKCU.reg");
    // Relative values are to be ignored, as the XDG rules say.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (config != nullptr && config[0] == '/') {
        folder = StripTrailingSeparators(config);
    } else {
        std::string home = GetHomeFolder();
        if (home.empty()) return {};
        folder = JoinPath(StripTrailingSeparators(home), ".config");
    }
    return JoinPath(folder, "zentag/HKCU.reg");
}

std::string SystemImage::DevicesPath() { return MachinePath("devices"); }

std::string SystemImage::DriverFolder() { return MachinePath("drivers"); }

std::string SystemImage::SpoolFolder()
{
    std::string root = Root();
    return root.empty() ? "/var/spool/zentag" : JoinPath(root, "spool");
}

std::string SystemImage::LockFolder()
{
    std::string root = Root();
    return root.empty() ? "/run/lock/zentag" : JoinPath(root, "locks");
}

UniqueFd SystemImage::OpenLockFolder() { return OpenShared(LockFolder()); }

UniqueFd SystemImage::OpenSpoolFolder() { return OpenShared(SpoolFolder()); }

bool SystemImage::EnsureLockFolder() { return OpenLockFolder().Valid(); }

bool SystemImage::EnsureSpoolFolder() { return OpenSpoolFolder().Valid(); }

} // namespace platform
