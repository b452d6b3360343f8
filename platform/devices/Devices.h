#pragma once
// The device tree of the system image, kept in HKLM like the rest of the machine:
//   - device nodes: SYSTEM\CurrentControlSet\Enum\<instance id>, whose "Parent"
//     value names the parent node's instance id;
//   - device interfaces: SYSTEM\CurrentControlSet\Control\DeviceClasses\<class
//     guid>\<key>, each with "DeviceInstance" (the node it belongs to) and
//     "DevicePath";
//   - endpoints: SOFTWARE\Zentag\Devices holds one value per device path (the name
//     is the path, compared without case); its data is what opening the path
//     reaches: a device node such as /dev/usb/lp0 or an AF_UNIX SOCK_SEQPACKET
//     socket of a simulated printer (platform/devices/DeviceFile.h).
// An interface is present when its path has an endpoint that exists.
//
// The kernel's USB printers (platform/devices/UsbPrinters.h) join that tree beside the
// registry file's keys, which come first: each printer is a USB device key
// (Enum\USB\Vid_v&Pid_p\<instance> with "ParentIdPrefix" and "Device
// Parameters\SymbolicName"), a printer interface of that node, and its device path
// with the device node as endpoint. A printer's child node
// "USBPRINT\<model>\<parent prefix>&USBnnn" (the id the spooler gives a queue on
// it) exists and names the USB node as parent.
#include "platform/devices/DeviceKeys.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryTree.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DeviceInterfaceInfo {
    std::string key;            // the interface's key name under its class
    std::string deviceInstance; // "DeviceInstance"
    std::string devicePath;     // "DevicePath"
};

// The device keys of the machine as one read-only view: the registry file's, then
// the kernel's printers' where the file has none of that name. Made once for a
// walk over many keys.
class DeviceTreeView {
public:
    DeviceTreeView();

    bool KeyExists(std::string_view key) const;
    bool ReadString(std::string_view key, std::string_view name, std::string& out) const;
    // The registry file's subkeys, then the kernel's that the file lacks, each in
    // case-insensitive sorted order.
    RegStatus EnumSubkeys(std::string_view key, std::vector<std::string>& names) const;

private:
    const RegKey* FindKernelKey(std::string_view key) const;

    RegistryView registry_;
    RegistryTree kernel_;
};

// True when the device node's key exists.
bool DeviceNodeExists(std::string_view instanceId);

// The node's "Parent" value. False when the node or the value is missing.
bool GetDeviceNodeParent(std::string_view instanceId, std::string& parentId);

// The present interfaces of the class that belong to the node `deviceInstance`
// (compared without case), in the order of their keys. An interface without a
// "DevicePath" or whose endpoint does not exist is not present.
std::vector<DeviceInterfaceInfo> EnumPresentDeviceInterfaces(std::string_view classGuid,
                                                             std::string_view deviceInstance);

// The endpoint of a device path. False when the path has none.
bool LookupDeviceEndpoint(std::string_view devicePath, std::string& endpoint);

// True when the path has an endpoint and the endpoint exists.
bool DeviceEndpointExists(std::string_view devicePath);

} // namespace platform
