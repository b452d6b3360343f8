/*
 * Serves device-tree reads by layering two sources: the machine's registry file and an in-memory
 * tree that DeviceTreeView fills at construction from the kernel's USB printers. AddPrinter writes
 * each printer's instance key, printer interface and endpoint value into that tree, and every read
 * tries the registry file first. The free functions build a fresh view on each call, and for
 * USBPRINT child ids they derive the parent from the printer list rather than from a stored key.
 * Whether an interface is present is finally decided by running stat on its endpoint.
 */
#include "platform/devices/Devices.h"

#include "platform/devices/UsbPrinters.h"

#include <sys/stat.h>

#include <algorithm>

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
    return a.size() == b.size() && FoldRegName(a) == FoldRegName(b);
}

std::string MachinePath(std::string_view key) { return Join(Registry::RootName(Hive::LocalMachine), key); }

// The keys the Windows device tree would hold for one USB printer.
void AddPrinter(RegistryTree& tree, const UsbPrinter& printer)
{
    const std::string path = UsbDevicePath(printer);
    const std::string instanceKey = MachinePath(Join(kDeviceEnumKey, UsbInstanceId(printer)));
    // Two devices that claim the same serial: the first node keeps the name.
    if (tree.Find(instanceKey) != nullptr) return;

    RegKey* instance = tree.Create(instanceKey);
    RegKey* parameters = tree.Create(Join(instanceKey, "Device Parameters"));
    std::string interfaceName = path;
    // Backslashes become '#' so the whole device path is a single key name under the class, not a
    // chain of subkeys.
    std::replace(interfaceName.begin(), interfaceName.end(), '\\', '#');
    RegKey* interface = tree.Create(MachinePath(Join(Join(kDeviceClassesKey, kUsbPrintInterfaceClass), interfaceName)));
    RegKey* endpoints = tree.Create(MachinePath(kDeviceEndpointsKey));
    // If any key cannot be created, no values are written for this printer.
    if (instance == nullptr || parameters == nullptr || interface == nullptr || endpoints == nullptr) return;

    instance->SetValue(RegValue::String("ParentIdPrefix", UsbParentIdPrefix(printer)));
    // "\\?\usb#..." and "\??\usb#..." name the same device.
    parameters->SetValue(RegValue::String("SymbolicName", "\\??\\" + path.substr(4)));
    interface->SetValue(RegValue::String("DeviceInstance", UsbInstanceId(printer)));
    interface->SetValue(RegValue::String("DevicePath", path));
    // The endpoint value is named by the device path itself and holds the kernel's device node,
    // which DeviceEndpointExists later runs stat on.
    endpoints->SetValue(RegValue::String(path, printer.node));
}

// A printer's child node "USBPRINT\<model>\<parent prefix>&USBnnn": its parent.
bool KernelChildParent(std::string_view instanceId, std::string& parentId)
{
    constexpr std::string_view kChildEnumerator = "USBPRINT\\";
    if (instanceId.size() < kChildEnumerator.size() ||
        !EqualNoCase(instanceId.substr(0, kChildEnumerator.size()), kChildEnumerator))
        return false;
    // The id starts with the enumerator, so it always holds a backslash and slash is never npos; a
    // slash inside the prefix means there is no model part.
    const size_t slash = instanceId.rfind('\\');
    const std::string_view last = instanceId.substr(slash + 1);
    if (slash < kChildEnumerator.size() || last.size() < 8) return false;
    // The last seven characters are taken as the "&USBnnn" tail: "USBPRINT\M\P&USB001" gives last
    // "P&USB001" and prefix "P". Requiring at least eight characters leaves a prefix of one or
    // more.
    const std::string_view prefix = last.substr(0, last.size() - 7);
    // Printers are listed afresh on every call, and the first whose parent prefix matches decides
    // the parent.
    for (const UsbPrinter& printer : ListUsbPrinters()) {
        if (EqualNoCase(prefix, UsbParentIdPrefix(printer))) {
            parentId = UsbInstanceId(printer);
            return true;
        }
    }
    return false;
}

} // namespace

DeviceTreeView::DeviceTreeView() : registry_(Hive::LocalMachine)
{
    // The kernel's printers are listed once per view, so a view reflects the printers present when
    // it was made.
    for (const UsbPrinter& printer : ListUsbPrinters()) AddPrinter(kernel_, printer);
}

const RegKey* DeviceTreeView::FindKernelKey(std::string_view key) const
{
    std::vector<std::string_view> parts;
    if (!SplitKeyPath(key, parts)) return nullptr;
    // The kernel tree is keyed by full paths under the local-machine root name, as AddPrinter made
    // them, so the relative key is rebuilt in that form from its split parts; a key that cannot be
    // split matches nothing.
    std::string full = Registry::RootName(Hive::LocalMachine);
    for (std::string_view part : parts) full.append("\\").append(part);
    return kernel_.Find(full);
}

bool DeviceTreeView::KeyExists(std::string_view key) const
{
    return registry_.KeyExists(key) || FindKernelKey(key) != nullptr;
}

bool DeviceTreeView::ReadString(std::string_view key, std::string_view name, std::string& out) const
{
    // The file wins: the kernel tree is read only when the file yields no such value, even if the
    // file has the key.
    if (registry_.ReadString(key, name, out)) return true;
    const RegKey* k = FindKernelKey(key);
    const RegValue* v = k != nullptr ? k->FindValue(name) : nullptr;
    return v != nullptr && v->AsString(out);
}

RegStatus DeviceTreeView::EnumSubkeys(std::string_view key, std::vector<std::string>& names) const
{
    const RegStatus status = registry_.EnumSubkeys(key, names);
    const RegKey* k = FindKernelKey(key);
    if (k == nullptr) return status;
    // In that case the kernel's subkeys are the whole answer, so a key that only the kernel tree
    // has still enumerates as Ok.
    if (status != RegStatus::Ok) names.clear();
    for (const RegKey* sub : k->SortedSubkeys()) {
        const bool inFile =
            std::any_of(names.begin(), names.end(), [&](const std::string& n) { return EqualNoCase(n, sub->Name()); });
        if (!inFile) names.push_back(sub->Name());
    }
    return RegStatus::Ok;
}

bool DeviceNodeExists(std::string_view instanceId)
{
    if (instanceId.empty()) return false;
    std::string parent;
    // A USBPRINT child has no key of its own; it exists whenever its parent prefix matches a
    // present kernel printer.
    return DeviceTreeView().KeyExists(Join(kDeviceEnumKey, instanceId)) || KernelChildParent(instanceId, parent);
}

bool GetDeviceNodeParent(std::string_view instanceId, std::string& parentId)
{
    if (instanceId.empty()) return false;
    return DeviceTreeView().ReadString(Join(kDeviceEnumKey, instanceId), "Parent", parentId) ||
           KernelChildParent(instanceId, parentId);
}

std::vector<DeviceInterfaceInfo> EnumPresentDeviceInterfaces(std::string_view classGuid,
                                                             std::string_view deviceInstance)
{
    std::vector<DeviceInterfaceInfo> found;
    DeviceTreeView view;
    std::string classKey = Join(kDeviceClassesKey, classGuid);
    std::vector<std::string> keys;
    // A class key that neither source has gives an empty result.
    if (view.EnumSubkeys(classKey, keys) != RegStatus::Ok) return found;

    for (const std::string& name : keys) {
        std::string key = Join(classKey, name);
        DeviceInterfaceInfo info;
        info.key = name;
        if (!view.ReadString(key, "DeviceInstance", info.deviceInstance)) continue;
        // The filters run cheapest first, so stat is called only for interfaces of the wanted node
        // that have a non-empty path.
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
    return DeviceTreeView().ReadString(kDeviceEndpointsKey, devicePath, endpoint) && !endpoint.empty();
}

bool DeviceEndpointExists(std::string_view devicePath)
{
    std::string endpoint;
    if (!LookupDeviceEndpoint(devicePath, endpoint)) return false;
    struct stat st {};
    // stat follows symbolic links, so an endpoint naming a dangling link counts as missing; a
    // socket file or device node counts when it exists.
    return ::stat(endpoint.c_str(), &st) == 0;
}

} // namespace platform
