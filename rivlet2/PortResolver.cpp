/*
 * Resolves a queue or port to a device path by asking the spooler, the device registry and the
 * device tree, then opens the port's handles on that path. ResolveDevicePath first tries the
 * monitor key for ports starting with QMUSB(, then its one-entry cache, then the registry walk by
 * port, and last the device-tree interface search by queue. OpenPortHandles chains resolution to
 * OpenHandlesOn. The static steps share no state, and the cache fields are written only after a
 * successful resolution.
 */
#include "rivlet2/PortResolver.h"

#include "rivlet2/TextRules.h"
#include "rivlet2/UsbDevicePrefixes.h"

#include "platform/devices/Devices.h"
#include "platform/devices/Spooler.h"

#include <algorithm>

namespace rivlet2 {

const char* const kUsbMonitorKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\QM/LX USB Interface";
const char* const kUsbEnumKey = "SYSTEM\\CurrentControlSet\\Enum\\USB";

namespace {

// The longest device id the configuration manager hands out.
constexpr size_t kMaxDeviceIdLength = 200;

std::string SubKey(const std::string& key, const std::string& name) { return key + "\\" + name; }

} // namespace

CPortResolver::CPortResolver(IUsbSystem& system, std::vector<std::string> devicePrefixes)
    : system_(system), prefixes_(std::move(devicePrefixes))
{
}

bool CPortResolver::ReadRegistryString(const platform::DeviceTreeView& view, const std::string& key,
                                       const std::string& value, std::string& out)
{
    std::string text;
    // A missing value and one too long for the text buffer both fail, and out is left untouched
    // either way.
    if (!view.ReadString(key, value, text) || !FitsTextBuffer(text)) return false;
    out = std::move(text);
    return true;
}

bool CPortResolver::GetPrinterPortAndDriver(const std::string& queue, std::string& driver, std::string& port)
{
    if (queue.empty() || !FitsTextBuffer(queue)) return false;
    platform::PrinterInfo info;
    if (!platform::Spooler::GetPrinter(queue, info)) return false;
    if (!FitsTextBuffer(info.driver) || !FitsTextBuffer(info.port)) return false;
    driver = info.driver;
    port = info.port;
    return true;
}

bool CPortResolver::FindPrinterByPort(const std::string& port, std::string& queue)
{
    // The first local printer on the port wins; a match whose name is too long is skipped and the
    // search goes on.
    for (const platform::PrinterInfo& p : platform::Spooler::EnumLocalPrinters()) {
        if (p.port == port && FitsTextBuffer(p.name)) {
            queue = p.name;
            return true;
        }
    }
    return false;
}

bool CPortResolver::GetPrinterInstanceId(const std::string& queue, std::string& instanceId)
{
    if (queue.empty()) return false;
    platform::RegValue value;
    // The id is the spooler's per-printer value DeviceInstanceId under the PnPData key; a value
    // that is not a string fails.
    if (!platform::Spooler::GetPrinterDataEx(queue, "PnPData", "DeviceInstanceId", value)) return false;
    std::string text;
    if (!value.AsString(text) || !FitsTextBuffer(text)) return false;
    instanceId = std::move(text);
    return true;
}

bool CPortResolver::ParentIdPrefixOf(const std::string& instanceId, std::string& prefix)
{
    // Example: for an id ending in "\ABCDEFG1234567", last has 14 characters and prefix becomes
    // "ABCDEFG". A last part of exactly 8 characters leaves a one-character prefix, so a
    // successful prefix is never empty.
    size_t slash = instanceId.rfind('\\');
    if (slash == std::string::npos) return false;
    std::string last = instanceId.substr(slash + 1);
    if (last.size() < 8) return false;
    prefix = last.substr(0, last.size() - 7);
    return true;
}

bool CPortResolver::IsListedDevice(const std::string& deviceKey) const
{
    // Only the first kDevicePrefixLength characters of the key are compared, case-insensitively,
    // with each listed prefix; a shorter key never matches.
    if (deviceKey.size() < kDevicePrefixLength) return false;
    std::string_view start(deviceKey.data(), kDevicePrefixLength);
    return std::any_of(prefixes_.begin(), prefixes_.end(),
                       [&](const std::string& p) { return EqualsNoCase(start, p); });
}

bool CPortResolver::FindUsbPathByRegistry(const std::string& queue, const std::string& port, std::string& path) const
{
    platform::DeviceTreeView view;
    for (const platform::PrinterInfo& printer : platform::Spooler::EnumLocalPrinters()) {
        // A printer qualifies when its name equals a non-empty queue or its port equals port; with
        // an empty queue only the port counts.
        bool named = !queue.empty() && printer.name == queue;
        if (!named && printer.port != port) continue;

        std::string instanceId;
        if (!GetPrinterInstanceId(printer.name, instanceId)) continue;
        // A printer whose instance id can't be read is skipped, and so is every printer while the
        // USB enum key is absent.
        if (!view.KeyExists(kUsbEnumKey)) continue;

        // This queue decides: later ones are not tried.
        std::string parentPrefix;
        if (!ParentIdPrefixOf(instanceId, parentPrefix)) return false;

        std::vector<std::string> devices;
        if (view.EnumSubkeys(kUsbEnumKey, devices) != platform::RegStatus::Ok) return false;
        // Walks each listed USB device and each of its instances, matching the instance's
        // ParentIdPrefix against the one taken from the queue's id. An instance without that value
        // compares as empty and is passed over, since parentPrefix is never empty.
        for (const std::string& device : devices) {
            if (!IsListedDevice(device)) continue;
            std::string deviceKey = SubKey(kUsbEnumKey, device);
            std::vector<std::string> instances;
            if (view.EnumSubkeys(deviceKey, instances) != platform::RegStatus::Ok) continue;
            for (const std::string& instance : instances) {
                std::string instanceKey = SubKey(deviceKey, instance);
                std::string idPrefix;
                if (!ReadRegistryString(view, instanceKey, "ParentIdPrefix", idPrefix)) idPrefix.clear();
                if (!EqualsNoCase(idPrefix, parentPrefix)) continue;

                std::string symbolic;
                // A matching instance without a readable symbolic name ends the search with false;
                // other instances are not tried.
                if (!ReadRegistryString(view, SubKey(instanceKey, "Device Parameters"), "SymbolicName", symbolic))
                    return false;
                // "\??\usb#..." names the same device as "\\?\usb#...".
                path = "\\\\" + symbolic.substr(std::min<size_t>(2, symbolic.size()));
                return true;
            }
        }
        return false;
    }
    return false;
}

bool CPortResolver::FindUsbPrintInterface(const std::string& queue, std::string& path)
{
    std::string instanceId;
    if (!GetPrinterInstanceId(queue, instanceId)) return false;
    // The node must exist, and its parent's id must be non-empty and at most kMaxDeviceIdLength
    // characters, before interfaces under the parent are listed.
    if (!platform::DeviceNodeExists(instanceId)) return false;
    std::string parent;
    if (!platform::GetDeviceNodeParent(instanceId, parent) || parent.empty() || parent.size() > kMaxDeviceIdLength)
        return false;
    for (const platform::DeviceInterfaceInfo& info :
         platform::EnumPresentDeviceInterfaces(platform::kUsbPrintInterfaceClass, parent)) {
        if (FitsTextBuffer(info.devicePath)) {
            path = info.devicePath;
            return true;
        }
    }
    return false;
}

bool CPortResolver::FindMonitorPath(const std::string& port, std::string& path)
{
    platform::DeviceTreeView view;
    std::vector<std::string> ports;
    if (view.EnumSubkeys(kUsbMonitorKey, ports) != platform::RegStatus::Ok) return false;
    for (const std::string& name : ports) {
        // The subkey name must equal port exactly, case included; its pInterface value is the
        // device path.
        if (name == port && ReadRegistryString(view, SubKey(kUsbMonitorKey, name), "pInterface", path)) return true;
    }
    return false;
}

bool CPortResolver::ResolveDevicePath(const std::string& queue, const std::string& port, std::string& path)
{
    // Monitor ports bypass the cache and are looked up in the monitor key on every call.
    if (StartsWithNoCase(port, "QMUSB(")) return FindMonitorPath(port, path);
    // The cache is hit only when both queue and port match the last success; an empty cached path
    // counts as no cache.
    if (!cachedPath_.empty() && cachedQueue_ == queue && cachedPort_ == port) {
        path = cachedPath_;
        return true;
    }
    std::string found;
    // The registry walk uses the port alone. Only when it fails does the queue, or else the first
    // printer on the port, lead to the device-tree search.
    if (!FindUsbPathByRegistry("", port, found)) {
        std::string owner = queue;
        if (owner.empty() && !FindPrinterByPort(port, owner)) return false;
        if (!FindUsbPrintInterface(owner, found)) return false;
    }
    // A failure leaves the cache as it was, so a later call with the same names still gets the
    // older path.
    cachedPort_ = port;
    cachedQueue_ = queue;
    cachedPath_ = found;
    path = std::move(found);
    return true;
}

void CPortResolver::OpenHandlesOn(const std::string& port, const std::string& path, PortHandles& handles)
{
    handles.Close();
    // For a monitor port the pipe handles are tried only after the main open succeeds. A pipe path
    // too long for the buffer leaves that handle null.
    if (StartsWithNoCase(port, "QMUSB(")) {
        // The maker's monitor: the write and read pipes lie beside the device.
        handles.main = system_.OpenDevice(path, DeviceAccess::ReadWrite);
        if (!handles.main) return;
        std::string writePipe = path + "\\PIPE01";
        std::string readPipe = path + "\\PIPE00";
        if (FitsTextBuffer(writePipe)) handles.write = system_.OpenDevice(writePipe, DeviceAccess::Write);
        if (FitsTextBuffer(readPipe)) handles.read = system_.OpenDevice(readPipe, DeviceAccess::Read);
        return;
    }
    handles.main = system_.OpenDevice(path, DeviceAccess::ReadWrite);
    handles.write = system_.OpenDevice(path, DeviceAccess::Write);
    handles.read = system_.OpenDevice(path, DeviceAccess::Read);
}

void CPortResolver::OpenPortHandles(const std::string& queue, const std::string& port, PortHandles& handles)
{
    // Closing first means a failed resolution leaves all three handles null rather than keeping
    // earlier ones.
    handles.Close();
    std::string path;
    if (ResolveDevicePath(queue, port, path)) OpenHandlesOn(port, path, handles);
}

} // namespace rivlet2
