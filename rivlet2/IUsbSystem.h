#pragma once
// What the library needs of the machine besides the registry and the spooler: named
// mutexes and opening device paths. The library uses the platform's; tests hand in
// fakes.
#include "rivlet2/IPortMutex.h"
#include "rivlet2/IUsbHandle.h"

#include <memory>
#include <string>

namespace rivlet2 {

using platform::DeviceAccess;

class IUsbSystem {
public:
    virtual ~IUsbSystem() = default;

    // Creates or opens the mutex, not owned. Null on failure.
    virtual std::unique_ptr<IPortMutex> OpenMutex(const std::string& name) = 0;
    // Opens an existing device path. Null on failure.
    virtual std::unique_ptr<IUsbHandle> OpenDevice(const std::string& path, DeviceAccess access) = 0;
    // What the port lock of the device at `path` is named after: one text for every
    // path that reaches the same device, whatever queue or port led to it.
    virtual std::string DeviceLockKey(const std::string& path) = 0;
};

} // namespace rivlet2
