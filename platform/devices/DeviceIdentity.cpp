/*
 * Builds the text that names the device a path reaches: the lower-cased path when it has no
 * endpoint, major:minor for a character or block device endpoint, else the endpoint with every
 * link resolved, or as given when realpath fails.
 */
#include "platform/devices/DeviceIdentity.h"

#include "platform/devices/Devices.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform {

std::string DeviceIdentity(std::string_view devicePath)
{
    std::string endpoint;
    if (!LookupDeviceEndpoint(devicePath, endpoint)) {
        std::string path(devicePath);
        for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return "path " + path;
    }
    struct stat st {};
    if (::stat(endpoint.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)))
        return "device " + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    char resolved[PATH_MAX];
    if (::realpath(endpoint.c_str(), resolved) != nullptr) return "endpoint " + std::string(resolved);
    return "endpoint " + endpoint;
}

} // namespace platform
