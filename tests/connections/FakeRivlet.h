#pragma once
// A scripted stand-in for the USB port library, handed to the USB port through
// its module loader: the loader "opens" any path, finds every symbol but those
// the test leaves out, and the functions it hands out record each call and answer
// from the script. A read or write the script does not cover behaves like a
// printer that is there but silent: writes take everything, reads bring nothing
// and use up their whole time-out on the installed fake clock.
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "connections/RivletBinding.h"
#include "platform/process/Clock.h"

namespace usbtest {

struct RivletCall {
    std::string function;      // "QMWriteFileWithPacketSizeEz", "QMLockPort", ...
    std::vector<uint8_t> data; // bytes given to a write
    uint32_t count = 0;        // bytes asked for (read or write)
    uint32_t timeoutMs = 0;
    uint32_t packetSize = 0;
    std::string port;       // QMLockPort's port argument
    bool nullQueue = false; // QMLockPort was given no queue
};

// One answer of the device to a read or write call.
struct Step {
    int result = kAuto;              // what the function returns
    static constexpr int kAuto = -1; // 1 when everything asked moved, else 0
    std::vector<uint8_t> bytes;      // read: the bytes delivered (cut to the request)
    int64_t count = -1;              // write: bytes reported written, -1 = all asked
    uint64_t advanceMs = 0;          // fake time the call takes
    int goneError = 0;               // not 0: the call met a device that went away
};

class FakeRivlet {
public:
    FakeRivlet();
    ~FakeRivlet();
    FakeRivlet(const FakeRivlet&) = delete;
    FakeRivlet& operator=(const FakeRivlet&) = delete;

    // A loader bound to this fake, for the port's constructor.
    std::unique_ptr<IModuleLoader> Loader();

    // The time the calls take passes on this clock (not as sleeps of the port).
    platform::FakeClock* clock = nullptr;

    // --- the script ---
    bool openSucceeds = true;
    std::set<std::string> missingSymbols;
    int fileInitResult = 1;
    std::string serial = "000000000";
    int lockResult = 1;
    // A failed lock: the errno it leaves (ETIMEDOUT: held by another run) and the
    // fake time its wait took.
    int lockErrno = 0;
    uint64_t lockWaitMs = 0;
    std::deque<Step> reads;
    std::deque<Step> writes;
    // Off, a write keeps no copy of its bytes (for sends of gigabytes).
    bool keepWrittenBytes = true;
    // The device QMGetLastDeviceError names after a call whose step went away, and
    // the error of a QMLockPort that fails (0: the lock meets no device failure).
    std::string goneEndpoint = "/dev/usb/lp0";
    int lockGoneError = 0;

    // --- what happened ---
    std::vector<std::string> openedPaths;
    int closes = 0;
    std::vector<RivletCall> calls;
    int locks = 0;   // successful QMLockPort calls
    int unlocks = 0; // QMUnlockPort calls

    std::vector<RivletCall> CallsOf(const std::string& function) const;
    // Every byte the port wrote, joined in order.
    std::vector<uint8_t> WrittenBytes() const;
    // True while a QMLockPort has no matching QMUnlockPort.
    bool Locked() const { return locks > unlocks; }

    // The fake the bound functions talk to: the newest one alive.
    static FakeRivlet* Current();

    // Called by the bound functions.
    int FileInit(const char* queue, char* serialOut);
    int Write(const unsigned char* data, uint32_t count, uint32_t* written, uint32_t timeoutMs, uint32_t packetSize);
    int Read(unsigned char* buffer, uint32_t count, uint32_t* read, uint32_t timeoutMs, uint32_t packetSize);
    int Reset();
    int Lock(const char* queue, const char* port, uint32_t timeoutMs);
    int Unlock();
    int LastDeviceError(char* endpoint, uint32_t size, int* error) const;
    void* Symbol(const char* name) const;

private:
    FakeRivlet* previous_;
    int lastGone_ = 0; // of the last call
};

// Builders of the device's answers.
Step ReadStep(std::vector<uint8_t> bytes, int result = Step::kAuto, uint64_t advanceMs = 0);
Step NothingRead(uint64_t advanceMs);
Step WriteStep(int result, int64_t count, uint64_t advanceMs = 0);

} // namespace usbtest
