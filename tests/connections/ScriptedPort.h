#pragma once
// A USB port whose printer follows a script, for the USB status object. Each Read
// takes the next scripted piece (as much of it as fits; the rest stays for the
// next Read). An empty piece, or an exhausted script, is a read that brought
// nothing: it uses up the port's read window on the fake clock (2000 ms, or one
// 500 ms call with read-until-time-out off), as the real port does. Every Write
// is recorded and answers from its own script (success by default).
#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "connections/IPort.h"
#include "platform/Clock.h"

namespace usbtest {

struct PortLog {
    std::vector<std::vector<uint8_t>> writes;
    std::vector<uint32_t> readSizes;    // size asked for by each Read
    std::vector<bool> readUntilTimeout; // the flag at each Read
    int opens = 0;
    int closes = 0;
    bool readUntilTimeoutNow = true;
};

class ScriptedPort final : public IPort {
public:
    // The script and the log outlive the port (the status object owns it).
    ScriptedPort(std::deque<std::vector<uint8_t>>& reads, PortLog& log, platform::FakeClock& clock)
        : reads_(reads), log_(log), clock_(clock)
    {
    }

    bool openResult = true;
    bool dllLoaded = true;
    std::deque<int32_t> writeResults; // empty: -1

    bool Open(int) override
    {
        ++log_.opens;
        return openResult;
    }
    bool Read(void* buffer, uint32_t size, uint32_t* read) override
    {
        if (read == nullptr) return false;
        *read = 0;
        if (buffer == nullptr || size == 0) return false;
        log_.readSizes.push_back(size);
        log_.readUntilTimeout.push_back(log_.readUntilTimeoutNow);
        if (reads_.empty() || reads_.front().empty()) {
            if (!reads_.empty()) reads_.pop_front();
            clock_.Advance(log_.readUntilTimeoutNow ? 2000 : 500);
            return true;
        }
        std::vector<uint8_t>& piece = reads_.front();
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(piece.size(), size));
        std::copy_n(piece.begin(), n, static_cast<uint8_t*>(buffer));
        piece.erase(piece.begin(), piece.begin() + n);
        if (piece.empty()) reads_.pop_front();
        *read = n;
        return true;
    }
    int32_t Write(const void* data, uint32_t size, uint32_t* written) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        log_.writes.emplace_back(bytes, bytes + size);
        int32_t result = -1;
        if (!writeResults.empty()) {
            result = writeResults.front();
            writeResults.pop_front();
        }
        if (written != nullptr) *written = result == -1 ? size : 0;
        return result;
    }
    int32_t SendFile(const void*, uint32_t, const void*, uint32_t, uint32_t*) override { return 0; }
    bool Close() override
    {
        ++log_.closes;
        return true;
    }
    bool SetTimeout(uint32_t) override { return true; }
    bool IsDllLoaded() override { return dllLoaded; }
    void SetReadUntilTimeout(bool on) override { log_.readUntilTimeoutNow = on; }

private:
    std::deque<std::vector<uint8_t>>& reads_;
    PortLog& log_;
    platform::FakeClock& clock_;
};

} // namespace usbtest
