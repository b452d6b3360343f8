#pragma once
// Finding a printer's device path from its print queue or the queue's port, and
// opening the port's three handles on it. Three ways lead to the path:
//  - a port of the maker's USB print monitor ("QMUSB(..."): the monitor's own key
//    names the path, and the write and read pipes lie beside it;
//  - the registry the USB and spooler subsystems leave for a queue: the queue's
//    device instance id gives a parent prefix, and the USB device of a listed
//    vendor whose instance carries that prefix gives the symbolic name;
//  - the printer interfaces of the queue's device's parent node.
// The device keys are the registry file's and the kernel's USB printers'
// (platform/devices/Devices.h).
// The last path found is cached with the queue and port names it was found for
// and reused for the same names, even when the device has gone since.
#include "rivlet2/IUsbSystem.h"
#include "rivlet2/PortHandles.h"

#include "platform/devices/Devices.h"

#include <string>
#include <vector>

namespace rivlet2 {

// "SYSTEM\CurrentControlSet\Control\Print\Monitors\QM/LX USB Interface"
extern const char* const kUsbMonitorKey;
// "SYSTEM\CurrentControlSet\Enum\USB"
extern const char* const kUsbEnumKey;

class CPortResolver {
public:
    CPortResolver(IUsbSystem& system, std::vector<std::string> devicePrefixes);

    // Resets the three handles, resolves the path for queue (may be empty) and
    // port, and opens the main (read-write), write and read handles on it. A
    // failed resolution leaves all three null; otherwise each is set as its open
    // came out (the caller checks them).
    void OpenPortHandles(const std::string& queue, const std::string& port, PortHandles& handles);
    // The two halves of it: the device path of queue and port (false when none is
    // found), and the three handles on a path found so for `port`.
    bool ResolveDevicePath(const std::string& queue, const std::string& port, std::string& path);
    void OpenHandlesOn(const std::string& port, const std::string& path, PortHandles& handles);

    // The resolution steps; each gives false on failure and fills only on success.
    static bool GetPrinterPortAndDriver(const std::string& queue, std::string& driver, std::string& port);
    bool FindUsbPathByRegistry(const std::string& queue, const std::string& port, std::string& path) const;
    static bool FindUsbPrintInterface(const std::string& queue, std::string& path);
    static bool FindPrinterByPort(const std::string& port, std::string& queue);
    static bool GetPrinterInstanceId(const std::string& queue, std::string& instanceId);
    // A String value that fits the 260-byte buffer.
    static bool ReadRegistryString(const platform::DeviceTreeView& view, const std::string& key,
                                   const std::string& value, std::string& out);

    // The part of the instance id after its last backslash less its last 7
    // characters. False for an id without a backslash or with fewer than 8
    // characters after it.
    static bool ParentIdPrefixOf(const std::string& instanceId, std::string& prefix);

private:
    static bool FindMonitorPath(const std::string& port, std::string& path);
    bool IsListedDevice(const std::string& deviceKey) const;

    IUsbSystem& system_;
    std::vector<std::string> prefixes_;
    std::string cachedPort_;
    std::string cachedQueue_;
    std::string cachedPath_;
};

} // namespace rivlet2
