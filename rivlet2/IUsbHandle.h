#pragma once
// One open handle on a printer's device path, as the transfer code sees it. Reads
// and writes wait at most their time limit (program milliseconds) and report what
// they moved, like an overlapped request that is cancelled when its wait runs out.
#include "platform/devices/DeviceFile.h"

#include <cstdint>

namespace rivlet2 {

using platform::IoResult;
using platform::IoStatus;

class IUsbHandle {
public:
    virtual ~IUsbHandle() = default;

    virtual IoResult Read(uint8_t* buffer, uint32_t size, uint32_t timeoutMs) = 0;
    virtual IoResult Write(const uint8_t* data, uint32_t size, uint32_t timeoutMs) = 0;

    // The printer driver's device controls; false when the control failed.
    virtual bool QueryProtocol(uint32_t& protocol) = 0;
    virtual bool SetProtocol(uint32_t protocol) = 0;
    virtual bool Recover() = 0;
};

} // namespace rivlet2
