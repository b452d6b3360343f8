#pragma once
// The machine as the library meets it at run time: named mutexes are the
// platform's lock files, device paths open their endpoints in the system image.
#include "rivlet2/IUsbSystem.h"

namespace rivlet2 {

class CPlatformUsbSystem final : public IUsbSystem {
public:
    std::unique_ptr<IPortMutex> OpenMutex(const std::string& name) override;
    std::unique_ptr<IUsbHandle> OpenDevice(const std::string& path, DeviceAccess access) override;
};

} // namespace rivlet2
