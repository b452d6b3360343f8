/*
 * Carries out the library's operations on one CRivletCore. FileInit registers a queue for the Ez
 * forms, and LockPort and UnlockPort keep handles and the device mutex across calls. Read and
 * Write go through Dispatch, which runs a locked transfer on the kept handles with the caller's
 * full time-out. Otherwise Unlocked takes the device mutex through WaitForPort, opens fresh
 * handles, runs one transfer with the time left, then closes the handles and releases the mutex.
 * Both paths share one CPacketTransfer, so bytes left over by one read can be delivered by the
 * next.
 */
#include "rivlet2/RivletCore.h"

#include "rivlet2/TextRules.h"

#include "platform/devices/Spooler.h"

#include <cerrno>
#include <cstring>

namespace rivlet2 {

namespace {

constexpr char kNoSerial[] = "000000000";
constexpr size_t kSerialLength = 9;

// Any size other than 512, 0 included, maps to 64.
uint32_t PacketSizeOf(uint32_t packetSize) { return packetSize == kLargePacket ? kLargePacket : kSmallPacket; }

// A port that could not be taken: errno tells a busy one from one without a device.
int PortNotTaken(bool busy)
{
    // The errno value lets a caller tell a busy port (ETIMEDOUT) from one without a device
    // (ENODEV); the return value is RIVLET2_FAILED either way.
    errno = busy ? ETIMEDOUT : ENODEV;
    return RIVLET2_FAILED;
}

} // namespace

CRivletCore::CRivletCore(IUsbSystem& system, platform::IClock& clock, std::vector<std::string> devicePrefixes)
    : system_(system), resolver_(system, std::move(devicePrefixes)), transfer_(clock)
{
}

CRivletCore::~CRivletCore() { UnlockPort(); }

std::string CRivletCore::MutexNameFor(const std::string& deviceKey) { return "Global\\" + deviceKey + " OpenPort"; }

int CRivletCore::FileInit(const char* queue, char* serial)
{
    // Pending read bytes are dropped, and serial gets the no-serial text, before the arguments are
    // checked.
    transfer_.DropPending();
    if (serial != nullptr) std::memcpy(serial, kNoSerial, sizeof kNoSerial);
    if (queue == nullptr || serial == nullptr) return RIVLET2_FAILED;

    int result = RIVLET2_FAILED;
    // There is no break: every printer with the queue's name is visited, so with duplicate names
    // the last one sets the serial. A failed call leaves any earlier registration in place.
    for (const platform::PrinterInfo& printer : platform::Spooler::EnumLocalPrinters()) {
        if (printer.name != queue || !FitsTextBuffer(printer.name)) continue;
        registeredQueue_ = printer.name;
        const std::string& port = printer.port;
        // The serial is the 9 characters starting 11 from the end, leaving out the last two. For
        // example, the 16-character port "ABCDE123456789XY" gives "123456789".
        if (port.size() > 11) {
            std::memcpy(serial, port.data() + port.size() - 11, kSerialLength);
            serial[kSerialLength] = '\0';
        } else {
            std::memcpy(serial, kNoSerial, sizeof kNoSerial);
        }
        registered_ = true;
        result = RIVLET2_OK;
    }
    return result;
}

int CRivletCore::ResetPort()
{
    transfer_.Reset();
    return RIVLET2_OK;
}

CRivletCore::PortWait CRivletCore::WaitForPort(const std::string* queue, const std::string& port, uint32_t budgetMs,
                                               TakenPort& taken)
{
    if (queue != nullptr) {
        std::string driver;
        // With a queue, the port argument is ignored and the spooler's port for that queue is
        // used.
        if (!CPortResolver::GetPrinterPortAndDriver(*queue, driver, taken.portName)) return PortWait::NotFound;
    } else {
        if (!FitsTextBuffer(port)) return PortWait::NotFound;
        taken.portName = port;
    }
    // Resolution takes no lock; only a device that was found has one to wait for.
    if (!resolver_.ResolveDevicePath(queue != nullptr ? *queue : std::string(), taken.portName, taken.devicePath))
        return PortWait::NotFound;

    // The mutex is named after the resolved device's lock key, not the port text, so different
    // names for one printer contend for the same mutex.
    std::unique_ptr<IPortMutex> mutex = system_.OpenMutex(MutexNameFor(system_.DeviceLockKey(taken.devicePath)));
    if (!mutex) return PortWait::NotFound;
    uint32_t left = budgetMs;
    for (;;) {
        // Example: with a 1200 ms budget and a held mutex, the first failed wait leaves left at
        // 700, the second at 200, and the third returns Busy because 200 <= 500. Had the second
        // wait succeeded, leftMs would be 700. An abandoned mutex counts as taken.
        MutexWaitResult r = mutex->Wait(kMutexStepMs);
        if (r == MutexWaitResult::Acquired || r == MutexWaitResult::Abandoned) break;
        if (left <= kMutexStepMs) return PortWait::Busy;
        left -= kMutexStepMs;
    }
    taken.mutex = std::move(mutex);
    taken.leftMs = left;
    return PortWait::Taken;
}

int CRivletCore::LockPort(const char* queue, const char* port, uint32_t timeoutMs)
{
    if (locked_) {
        std::string name;
        if (queue != nullptr) {
            std::string driver;
            if (!CPortResolver::GetPrinterPortAndDriver(queue, driver, name)) return RIVLET2_FAILED;
        } else if (port != nullptr) {
            name = port;
        }
        // A nested lock must name the held port; with neither queue nor port, the name is empty
        // and does not match.
        if (name != lockedPort_) return RIVLET2_FAILED;
        // The device may have gone and come back (a printer restarting) since the
        // handles were opened: each lock inside the hold opens them afresh.
        PortHandles fresh;
        resolver_.OpenPortHandles(queue != nullptr ? std::string(queue) : std::string(), name, fresh);
        if (!fresh.Complete()) {
            fresh.Close();
            return RIVLET2_FAILED;
        }
        // Only a complete fresh set replaces the kept handles; on failure the old handles, the
        // depth and the mutex stay as they were.
        handles_ = std::move(fresh);
        ++lockDepth_;
        return RIVLET2_OK;
    }
    std::string queueName;
    std::string portArg;
    const std::string* byQueue = nullptr;
    if (queue != nullptr) {
        queueName = queue;
        byQueue = &queueName;
    } else if (port != nullptr) {
        portArg = port;
    } else {
        return RIVLET2_FAILED;
    }

    TakenPort taken;
    const PortWait waited = WaitForPort(byQueue, portArg, timeoutMs, taken);
    if (waited != PortWait::Taken) return PortNotTaken(waited == PortWait::Busy);

    resolver_.OpenHandlesOn(taken.portName, taken.devicePath, handles_);
    if (!handles_.Complete()) {
        handles_.Close();
        // The mutex is released before taken goes out of scope, so a failed open does not keep the
        // device locked.
        taken.mutex->Release();
        return PortNotTaken(false);
    }
    mutex_ = std::move(taken.mutex);
    locked_ = true;
    lockedPort_ = taken.portName;
    lockDepth_ = 1;
    return RIVLET2_OK;
}

int CRivletCore::UnlockPort()
{
    // Inner unlocks only count down; the outermost one closes the handles and releases the mutex.
    // An unlock while nothing is locked also returns OK, with nothing to release.
    if (lockDepth_ > 1) {
        --lockDepth_;
        return RIVLET2_OK;
    }
    lockDepth_ = 0;
    lockedPort_.clear();
    handles_.Close();
    if (mutex_) {
        mutex_->Release();
        mutex_.reset();
    }
    locked_ = false;
    return RIVLET2_OK;
}

int CRivletCore::Run(IUsbHandle& handle, const Transfer& t, uint32_t timeoutMs)
{
    if (t.direction == Direction::Read)
        return transfer_.ReadLoop(handle, t.buffer, t.count, t.moved, timeoutMs, t.packetSize);
    return transfer_.WritePackets(handle, t.data, t.count, t.moved, timeoutMs, t.packetSize);
}

int CRivletCore::OnLockedHandles(const Transfer& t)
{
    // The kept handles are used whatever queue or port the caller passed, with the caller's whole
    // time-out, because no mutex wait came first.
    IUsbHandle& handle = t.direction == Direction::Read ? *handles_.read : *handles_.write;
    return Run(handle, t, t.timeoutMs);
}

int CRivletCore::Unlocked(const std::string* queue, const std::string& port, const Transfer& t)
{
    TakenPort taken;
    const PortWait waited = WaitForPort(queue, port, t.timeoutMs, taken);
    if (waited != PortWait::Taken) return PortNotTaken(waited == PortWait::Busy);

    PortHandles handles;
    resolver_.OpenHandlesOn(taken.portName, taken.devicePath, handles);
    if (!handles.Complete()) {
        handles.Close();
        taken.mutex->Release();
        return PortNotTaken(false);
    }
    // Only unlocked reads set the older-model flag from the port name; locked reads keep whatever
    // setting was made last.
    if (t.direction == Direction::Read) transfer_.SetOlderModel(CPacketTransfer::IsOlderModelPort(taken.portName));
    // The transfer gets what WaitForPort left of the budget, not the caller's full time-out.
    int result = Run(t.direction == Direction::Read ? *handles.read : *handles.write, t, taken.leftMs);
    handles.Close();
    taken.mutex->Release();
    return result;
}

int CRivletCore::Dispatch(const char* queue, const char* port, const Transfer& t)
{
    if (t.moved == nullptr) return RIVLET2_FAILED;
    *t.moved = 0;
    bool noBytes = t.direction == Direction::Read ? t.buffer == nullptr : t.data == nullptr;
    if (noBytes && t.count > 0) return RIVLET2_FAILED;

    if (locked_) return OnLockedHandles(t);
    if (queue != nullptr) {
        std::string queueName(queue);
        return Unlocked(&queueName, std::string(), t);
    }
    if (port != nullptr) return Unlocked(nullptr, port, t);
    return RIVLET2_FAILED;
}

int CRivletCore::Write(const char* queue, const char* port, const uint8_t* data, uint32_t count, uint32_t* written,
                       uint32_t timeoutMs, uint32_t packetSize)
{
    Transfer t{Direction::Write, nullptr, data, count, written, timeoutMs, PacketSizeOf(packetSize)};
    return Dispatch(queue, port, t);
}

int CRivletCore::Read(const char* queue, const char* port, uint8_t* buffer, uint32_t count, uint32_t* read,
                      uint32_t timeoutMs, uint32_t packetSize)
{
    Transfer t{Direction::Read, buffer, nullptr, count, read, timeoutMs, PacketSizeOf(packetSize)};
    return Dispatch(queue, port, t);
}

int CRivletCore::WriteEz(const uint8_t* data, uint32_t count, uint32_t* written, uint32_t timeoutMs,
                         uint32_t packetSize)
{
    // FileInit must have succeeded once; the registered queue is then resolved like any other
    // queue.
    if (!registered_) return RIVLET2_FAILED;
    return Write(registeredQueue_.c_str(), nullptr, data, count, written, timeoutMs, packetSize);
}

int CRivletCore::ReadEz(uint8_t* buffer, uint32_t count, uint32_t* read, uint32_t timeoutMs, uint32_t packetSize)
{
    if (!registered_) return RIVLET2_FAILED;
    return Read(registeredQueue_.c_str(), nullptr, buffer, count, read, timeoutMs, packetSize);
}

} // namespace rivlet2
