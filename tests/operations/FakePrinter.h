#pragma once
// A small model of one printer behind the fakes of the connection interfaces: the
// bytes it receives on each channel and a restart that takes it off the line for a
// while.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/Clock.h"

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

} // namespace queries_test
