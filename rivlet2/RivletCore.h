#pragma once
// The USB port library's process-wide state and its twelve operations: the
// registered queue of the short ("Ez") forms, the port lock with its three kept
// handles and its named mutex, and the read buffers. The exported C functions
// (rivlet2/rivlet2.h) are a thin layer over one object of this class; tests make
// their own with a fake machine and clock.
//
// Every operation returns RIVLET2_OK or RIVLET2_FAILED; byte counts come back
// through the count argument (0 when nothing moved). A port is waited for in steps
// of 500 ms up to the caller's budget; what is left of the budget after the waits
// is the time-out of an unlocked transfer.
//
// The port's mutex is the device's: it is named after what the port resolves to
// (IUsbSystem::DeviceLockKey), so queues and ports that name one printer in
// different ways take turns on it. A port that cannot be taken leaves errno
// ETIMEDOUT when another holder outlasted the wait, else ENODEV, so that a caller
// can tell a busy port from one without a device.
//
// Locks of one port nest: while the port is locked, a further lock of the same port
// takes no wait, opens the handles afresh (the device may have restarted) and
// counts, and each unlock takes one count back; the last one lets the port go. A
// further lock whose handles do not open fails and leaves the port held. So a caller can hold a port for a whole operation while the
// writes inside it lock and unlock for themselves. A lock of another port while one
// is locked fails and changes nothing.
#include "rivlet2/IUsbSystem.h"
#include "rivlet2/PacketTransfer.h"
#include "rivlet2/PortHandles.h"
#include "rivlet2/PortResolver.h"
#include "rivlet2/rivlet2.h"

#include "platform/process/Clock.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rivlet2 {

constexpr uint32_t kMutexStepMs = 500;

class CRivletCore {
public:
    CRivletCore(IUsbSystem& system, platform::IClock& clock, std::vector<std::string> devicePrefixes);
    ~CRivletCore();
    CRivletCore(const CRivletCore&) = delete;
    CRivletCore& operator=(const CRivletCore&) = delete;

    int FileInit(const char* queue, char* serial);
    int ResetPort();
    int LockPort(const char* queue, const char* port, uint32_t timeoutMs);
    int UnlockPort();

    // packetSize 512 uses 512-byte packets, any other value 64-byte ones.
    int Write(const char* queue, const char* port, const uint8_t* data, uint32_t count, uint32_t* written,
              uint32_t timeoutMs, uint32_t packetSize);
    int Read(const char* queue, const char* port, uint8_t* buffer, uint32_t count, uint32_t* read, uint32_t timeoutMs,
             uint32_t packetSize);
    int WriteEz(const uint8_t* data, uint32_t count, uint32_t* written, uint32_t timeoutMs, uint32_t packetSize);
    int ReadEz(uint8_t* buffer, uint32_t count, uint32_t* read, uint32_t timeoutMs, uint32_t packetSize);

    bool IsLocked() const { return locked_; }

    // "Global\<device lock key> OpenPort"
    static std::string MutexNameFor(const std::string& deviceKey);

private:
    enum class Direction { Read, Write };
    struct Transfer {
        Direction direction;
        uint8_t* buffer;     // reads
        const uint8_t* data; // writes
        uint32_t count;
        uint32_t* moved;
        uint32_t timeoutMs;
        uint32_t packetSize;
    };

    int Dispatch(const char* queue, const char* port, const Transfer& t);
    int OnLockedHandles(const Transfer& t);
    int Unlocked(const std::string* queue, const std::string& port, const Transfer& t);
    int Run(IUsbHandle& handle, const Transfer& t, uint32_t timeoutMs);

    enum class PortWait { Taken, NotFound, Busy };
    struct TakenPort {
        std::unique_ptr<IPortMutex> mutex;
        std::string portName;
        std::string devicePath;
        uint32_t leftMs = 0;
    };
    // Finds the port name and the device, and takes the device's mutex within the
    // budget.
    PortWait WaitForPort(const std::string* queue, const std::string& port, uint32_t budgetMs, TakenPort& taken);

    IUsbSystem& system_;
    CPortResolver resolver_;
    CPacketTransfer transfer_;

    std::string registeredQueue_;
    bool registered_ = false;

    PortHandles handles_;
    std::unique_ptr<IPortMutex> mutex_;
    bool locked_ = false;
    std::string lockedPort_;
    unsigned lockDepth_ = 0;
};

} // namespace rivlet2
