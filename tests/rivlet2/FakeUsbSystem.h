#pragma once
// A scripted machine for the library's core: devices by path that answer reads from
// a queue of replies and take writes packet by packet, mutexes that another
// "process" can hold, and a log of everything in the order it happened. Time is a
// platform::FakeClock: a request that runs out advances it by its wait.
#include "rivlet2/IUsbSystem.h"

#include "platform/process/Clock.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rivlet2test {

struct Event {
    enum Kind { Query, Set, Recover, Read, Write } kind;
    std::string path;
    uint32_t size = 0;   // asked for (reads) or offered (writes)
    uint32_t waitMs = 0; // the request's time limit
    uint32_t value = 0;  // the protocol set
};

struct FakeDevice {
    // One entry per device read: the bytes it brings (a read asking for fewer takes
    // the first ones). When none is left a read waits out its time and times out.
    std::deque<std::vector<uint8_t>> replies;
    uint32_t protocol = 2;
    bool queryFails = false;
    // Bytes a write takes before it stalls; each write after that times out with
    // the part it moved.
    uint64_t acceptLimit = UINT64_MAX;
    // Caps of the next writes, one entry per write: a write offered more than its
    // cap takes the cap and times out.
    std::deque<uint32_t> writeCaps;
    bool opensFor[4] = {false, true, true, true}; // by DeviceAccess value
    // Every read completes at once with nothing, like a node at end of file; each
    // takes a millisecond, so a loop that never pauses still ends.
    bool endOfFile = false;
    // Not 0: the device has gone, and every read and write fails at once with it.
    int goneError = 0;

    std::vector<uint8_t> received;
    uint64_t accepted = 0;
};

struct FakeMutexState {
    int busyWaits = 0;          // waits that time out because another process holds it
    bool heldElsewhere = false; // every wait times out
    bool abandoned = false;     // the next successful wait reports Abandoned
    bool heldByUs = false;
    std::vector<uint32_t> waits;
};

class FakeUsbSystem final : public rivlet2::IUsbSystem {
public:
    explicit FakeUsbSystem(platform::FakeClock& clock) : clock_(clock) {}

    FakeDevice& Device(const std::string& path);
    FakeMutexState& Mutex(const std::string& name) { return mutexes_[name]; }
    bool failMutexes = false;

    std::unique_ptr<rivlet2::IPortMutex> OpenMutex(const std::string& name) override;
    std::unique_ptr<rivlet2::IUsbHandle> OpenDevice(const std::string& path, rivlet2::DeviceAccess access) override;
    // The device's lock key: `deviceKeys` for the path, else the path itself.
    std::string DeviceLockKey(const std::string& path) override;
    std::map<std::string, std::string> deviceKeys;

    struct Open {
        std::string path;
        rivlet2::DeviceAccess access;
    };
    const std::vector<Open>& Opens() const { return opens_; }
    const std::vector<Event>& Events() const { return events_; }
    void ClearLog()
    {
        opens_.clear();
        events_.clear();
    }
    // Handles and mutex objects that are still alive.
    int LiveHandles() const { return liveHandles_; }
    int LiveMutexes() const { return liveMutexes_; }

    platform::FakeClock& Clock() { return clock_; }

private:
    friend class FakeHandle;
    friend class FakeMutex;

    platform::FakeClock& clock_;
    std::map<std::string, std::unique_ptr<FakeDevice>> devices_;
    std::map<std::string, FakeMutexState> mutexes_;
    std::vector<Open> opens_;
    std::vector<Event> events_;
    int liveHandles_ = 0;
    int liveMutexes_ = 0;
};

// The write events of the log, as the sizes of the packets offered.
std::vector<uint32_t> PacketSizes(const std::vector<Event>& events);
// The log as a compact text, "Q W512 Q W488" (Query, Set, Recover, Read, Write).
std::string Trace(const std::vector<Event>& events);

} // namespace rivlet2test
