#pragma once
// Makes a fake firmware port dump each write as "ToUSBPrinter.bin", as the USB port
// does, noting the program time of the last write.
#include <cstdint>
#include <vector>

#include "FakePort.h"
#include "common/DebugLog.h"
#include "platform/process/Clock.h"

inline void DumpWritesAsTheUsbPort(testsupport::FakePort& port, platform::FakeClock& clock, uint64_t& lastWriteAt)
{
    port.afterWrite = [&clock, &lastWriteAt](const std::vector<uint8_t>& bytes, int32_t) {
        lastWriteAt = clock.NowMs();
        DumpDebugData("ToUSBPrinter.bin", bytes.data(), static_cast<int>(bytes.size()));
    };
}
