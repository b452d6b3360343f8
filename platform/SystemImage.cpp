#include "platform/SystemImage.h"

#include "platform/Paths.h"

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

// Makes a folder that every user writes into: sticky and world-writable, as /tmp.
bool EnsureSharedFolder(const std::string& folder)
{
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    std::string parent = folder.substr(0, folder.rfind('/'));
    if (!parent.empty() && !CreateFolders(parent)) return false;
    if (mkdir(folder.c_str(), 0700) == 0) {
        // mkdir's mode passes through the umask; the sticky bit is set explicitly.
        chmod(folder.c_str(), 01777);
    }
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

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

bool SystemImage::EnsureLockFolder() { return EnsureSharedFolder(LockFolder()); }

bool SystemImage::EnsureSpoolFolder() { return EnsureSharedFolder(SpoolFolder()); }

} // namespace platform
