#pragma once
// A small model of one printer behind the fakes of the connection interfaces: the
// bytes it receives on each channel and a restart that takes it off the line for a
// while.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "connections/IPort.h"
#include "platform/Clock.h"

namespace queries_test {

struct Received {
    std::string channel; // "port" or "https"
    std::vector<uint8_t> bytes;
};

class FakePrinter {
public:
    explicit FakePrinter(platform::FakeClock& clock) : clock(clock) {}

    platform::FakeClock& clock;
    std::vector<Received> received;
    // After the restart command: back on the line after this long, never when empty.
    std::optional<uint64_t> restartTakesMs = 20000;

    void Receive(const char* channel, const void* data, uint32_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        received.push_back({channel, std::vector<uint8_t>(p, p + size)});
        for (uint32_t i = 0; i + 4 <= size; ++i) {
            if (p[i] == 0x1B && p[i + 1] == 0x69 && p[i + 2] == 0x55 && p[i + 3] == 0x78) {
                restarting_ = true;
                restartedAt_ = clock.NowMs();
            }
        }
    }

    bool Reachable() const
    {
        if (!restarting_) return true;
        return restartTakesMs.has_value() && clock.NowMs() >= restartedAt_ + *restartTakesMs;
    }

    uint64_t RestartedAt() const { return restartedAt_; }

    // A printer as at the start of a test.
    void Reset()
    {
        received.clear();
        restartTakesMs = 20000;
        restarting_ = false;
        restartedAt_ = 0;
    }

private:
    bool restarting_ = false;
    uint64_t restartedAt_ = 0;
};

class FakeFirmwarePort : public IPort {
public:
    FakeFirmwarePort(FakePrinter& printer, bool lan) : printer_(printer), lan_(lan) {}

    // The results of the coming writes, in order; every write after them succeeds.
    std::vector<int32_t> writeResults;
    std::vector<std::string> calls;

    bool Open(int) override { return calls.emplace_back("Open"), true; }
    bool Read(void*, uint32_t, uint32_t* read) override
    {
        calls.emplace_back("Read");
        if (read != nullptr) *read = 0;
        return false;
    }
    int32_t Write(const void* data, uint32_t size, uint32_t* written) override
    {
        calls.emplace_back("Write");
        int32_t writeResult = -1;
        if (!writeResults.empty()) {
            writeResult = writeResults.front();
            writeResults.erase(writeResults.begin());
        }
        if (writeResult == -1) printer_.Receive("port", data, size);
        if (written != nullptr) *written = writeResult == -1 ? size : 0;
        return writeResult;
    }
    int32_t SendFile(const void*, uint32_t, const void*, uint32_t, uint32_t* written) override
    {
        calls.emplace_back("SendFile");
        if (written != nullptr) *written = 0;
        return 301;
    }
    bool Close() override { return calls.emplace_back("Close"), true; }
    bool SetTimeout(uint32_t) override { return calls.emplace_back("SetTimeout"), true; }
    bool IsLanPort() override { return lan_; }
    void SetReadUntilTimeout(bool) override { calls.emplace_back("SetReadUntilTimeout"); }

private:
    FakePrinter& printer_;
    bool lan_;
};

// The data port: only ever asked whether the target is a network address.
class FakeDataPort : public IPort {
public:
    explicit FakeDataPort(bool lan) : lan(lan) {}
    bool lan;
    int traffic = 0;

    bool Open(int) override { return ++traffic, false; }
    bool Read(void*, uint32_t, uint32_t*) override { return ++traffic, false; }
    int32_t Write(const void*, uint32_t, uint32_t*) override { return ++traffic, 0; }
    int32_t SendFile(const void*, uint32_t, const void*, uint32_t, uint32_t*) override { return ++traffic, 0; }
    bool Close() override { return ++traffic, true; }
    bool SetTimeout(uint32_t) override { return ++traffic, true; }
    bool IsLanPort() override { return lan; }
    void SetReadUntilTimeout(bool) override { ++traffic; }
};

} // namespace queries_test
