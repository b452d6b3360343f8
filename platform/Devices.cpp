/*
 * Answers device questions from the LocalMachine store: whether an instance node exists, its
 * Parent value, and which interfaces of a class belong to an instance and are present. An
 * interface counts as present when its DevicePath maps to an endpoint path that stat can find.
 * Store keys are built by joining names with backslashes.
 */
#include "platform/Devices.h"

#include "platform/Registry.h"
#include "platform/RegistryTree.h"

#include <sys/stat.h>

namespace platform {

namespace {

std::string Join(std::string_view a, std::string_view b)
{
    std::string key(a);
    key += '\\';
    key += b;
    return key;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    // Names of different lengths never compare equal, whatever the folding would make of them.
    return a.size() == b.size() && FoldRegName(a) == FoldRegName(b);
}

} // namespace

bool DeviceNodeExists(std::string_view instanceId)
{
    // An empty id would name the enumeration key itself, so it is answered false.
    if (instanceId.empty()) return false;
    return Registry::KeyExists(Hive::LocalMachine, Join(kDeviceEnumKey, instanceId));
}

bool GetDeviceNodeParent(std::string_view instanceId, std::string& parentId)
{
    if (instanceId.empty()) return false;
    return Registry::ReadString(Hive::LocalMachine, Join(kDeviceEnumKey, instanceId), "Parent", parentId);
}

std::vector<DeviceInterfaceInfo> EnumPresentDeviceInterfaces(std::string_view classGuid,
                                                             std::string_view deviceInstance)
{
    std::vector<DeviceInterfaceInfo> found;
    RegistryView view(Hive::LocalMachine);
    std::string classKey = Join(kDeviceClassesKey, classGuid);
    std::vector<std::string> keys;
    // A class whose key cannot be enumerated gives an empty list.
    if (view.EnumSubkeys(classKey, keys) != RegStatus::Ok) return found;

    for (const std::string& name : keys) {
        std::string key = Join(classKey, name);
        DeviceInterfaceInfo info;
        // `key` keeps only the subkey name, not the full path.
        info.key = name;
        // An interface is listed only when its instance matches without regard to case, its
        // DevicePath is not empty, and its endpoint exists.
        if (!view.ReadString(key, "DeviceInstance", info.deviceInstance)) continue;
        if (!EqualNoCase(info.deviceInstance, deviceInstance)) continue;
        if (!view.ReadString(key, "DevicePath", info.devicePath) || info.devicePath.empty()) continue;
        if (!DeviceEndpointExists(info.devicePath)) continue;
        found.push_back(std::move(info));
    }
    return found;
}

bool LookupDeviceEndpoint(std::string_view devicePath, std::string& endpoint)
{
    if (devicePath.empty()) return false;
    // Value names compare without case, so the store's lookup is the right one.
    return Registry::ReadString(Hive::LocalMachine, kDeviceEndpointsKey, devicePath, endpoint) && !endpoint.empty();
}

bool DeviceEndpointExists(std::string_view devicePath)
{
    std::string endpoint;
    if (!LookupDeviceEndpoint(devicePath, endpoint)) return false;
    struct stat st {};
    // Any file type counts. Only stat's success is checked.
    return ::stat(endpoint.c_str(), &st) == 0;
}

} // namespace platform
