#pragma once
// A firmware port that dumps what it writes as the USB port does, and notes the
// program time of its last write.
#include <cstdint>
#include <string>
#include <vector>

#include "TransferFakes.h"
#include "common/DebugLog.h"

namespace certtest {

// Dumps each write as "ToUSBPrinter.bin" before it goes out, as the USB port does.
class DumpingPort : public ScriptedPort {
public:
    DumpingPort(Wire& wire, platform::FakeClock& clock) : ScriptedPort(wire, "port"), clock_(clock) {}

    uint64_t lastWriteAt = 0;

    int32_t Write(const void* data, uint32_t size, uint32_t* written) override
    {
        lastWriteAt = clock_.NowMs();
        DumpDebugData("ToUSBPrinter.bin", data, static_cast<int>(size));
        return ScriptedPort::Write(data, size, written);
    }

private:
    platform::FakeClock& clock_;
};

} // namespace certtest
