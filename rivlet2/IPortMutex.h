#pragma once
// The named mutex that keeps other processes off a port.
#include "platform/files/NamedMutex.h"

#include <cstdint>

namespace rivlet2 {

using platform::MutexWaitResult;

class IPortMutex {
public:
    virtual ~IPortMutex() = default;

    // One wait of at most timeoutMs.
    virtual MutexWaitResult Wait(uint32_t timeoutMs) = 0;
    virtual void Release() = 0;
};

} // namespace rivlet2
