/*
 * Implements the scripted USB machine that the header declares. FakeUsbSystem owns one FakeDevice
 * per path and one FakeMutexState per name, and hands out FakeHandle and FakeMutex objects that
 * hold references into those records, so a test can script a device before or after the core opens
 * it. Each handle call first appends an Event to the shared log and then acts on the device's
 * script. A request that cannot finish advances the shared FakeClock by its own time limit, so
 * time-out loops in the core move on without real waiting. Constructors and destructors keep the
 * live counts that tests use to check that nothing is left open.
 */
#include "FakeUsbSystem.h"

#include <algorithm>
#include <cstring>

namespace rivlet2test {

using rivlet2::DeviceAccess;
using rivlet2::IoResult;
using rivlet2::IoStatus;
using rivlet2::MutexWaitResult;

// Holds references to the system and to a device record owned by it, so a handle must not outlive
// its FakeUsbSystem.
class FakeHandle final : public rivlet2::IUsbHandle {
public:
    FakeHandle(FakeUsbSystem& system, FakeDevice& device, std::string path)
        : system_(system), device_(device), path_(std::move(path))
    {
        ++system_.liveHandles_;
    }
    ~FakeHandle() override { --system_.liveHandles_; }

    // The checks run in a fixed order: a gone device fails before end of file is looked at, and
    // end of file is checked before the reply queue. A gone device fails without moving the clock,
    // so a caller sees no time pass.
    IoResult Read(uint8_t* buffer, uint32_t size, uint32_t timeoutMs) override
    {
        system_.events_.push_back({Event::Read, path_, size, timeoutMs, 0});
        if (device_.goneError != 0) return {IoStatus::Gone, 0, device_.goneError};
        if (device_.endOfFile) {
            system_.clock_.Advance(1);
            return {IoStatus::Completed, 0};
        }
        if (device_.replies.empty()) {
            system_.clock_.Advance(timeoutMs);
            return {IoStatus::TimedOut, 0};
        }
        // Each reply is used by exactly one read. A read asking for fewer bytes copies the first
        // ones and the rest are lost: with a 16-byte reply and size 10, 10 bytes are copied and 6
        // are dropped.
        std::vector<uint8_t> reply = std::move(device_.replies.front());
        device_.replies.pop_front();
        uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(reply.size()));
        // With an empty reply or a size of 0, the buffer is not touched at all.
        if (n > 0) std::memcpy(buffer, reply.data(), n);
        return {IoStatus::Completed, n};
    }

    IoResult Write(const uint8_t* data, uint32_t size, uint32_t timeoutMs) override
    {
        system_.events_.push_back({Event::Write, path_, size, timeoutMs, 0});
        if (device_.goneError != 0) return {IoStatus::Gone, 0, device_.goneError};
        // The room left under acceptLimit, and 0 once it is reached. The sum is done in 64 bits,
        // so the UINT64_MAX default never limits a write.
        uint64_t room = device_.acceptLimit > device_.accepted ? device_.acceptLimit - device_.accepted : 0;
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(room, size));
        if (!device_.writeCaps.empty()) {
            // A cap applies to this one write and is popped even when the limit was already
            // smaller.
            n = std::min(n, device_.writeCaps.front());
            device_.writeCaps.pop_front();
        }
        device_.received.insert(device_.received.end(), data, data + n);
        device_.accepted += n;
        // A short write waits out its whole time limit and reports the part it moved. For example,
        // with acceptLimit 512 and nothing accepted yet, a 1000-byte write takes 512 bytes,
        // advances the clock by timeoutMs and returns TimedOut with 512.
        if (n < size) {
            system_.clock_.Advance(timeoutMs);
            return {IoStatus::TimedOut, n};
        }
        return {IoStatus::Completed, n};
    }

    bool QueryProtocol(uint32_t& protocol) override
    {
        system_.events_.push_back({Event::Query, path_, 0, 0, 0});
        // When the query fails, the caller's protocol is left as it was.
        if (device_.queryFails) return false;
        protocol = device_.protocol;
        return true;
    }

    bool SetProtocol(uint32_t protocol) override
    {
        system_.events_.push_back({Event::Set, path_, 0, 0, protocol});
        // Always succeeds and stores the value, so a later QueryProtocol answers the new protocol.
        device_.protocol = protocol;
        return true;
    }

    bool Recover() override
    {
        system_.events_.push_back({Event::Recover, path_, 0, 0, 0});
        // Only logged. Recovery changes nothing on the device.
        return true;
    }

private:
    FakeUsbSystem& system_;
    FakeDevice& device_;
    std::string path_;
};

// Several FakeMutex objects can share one FakeMutexState by name. owned_ records whether this
// object is the holder.
class FakeMutex final : public rivlet2::IPortMutex {
public:
    FakeMutex(FakeUsbSystem& system, FakeMutexState& state) : system_(system), state_(state) { ++system_.liveMutexes_; }
    ~FakeMutex() override
    {
        // Destroying the holding object clears heldByUs, as a release would.
        if (owned_) state_.heldByUs = false;
        --system_.liveMutexes_;
    }

    MutexWaitResult Wait(uint32_t timeoutMs) override
    {
        state_.waits.push_back(timeoutMs);
        // busyWaits counts down by one for each wait, while heldElsewhere never clears itself.
        // Each failed wait advances the clock by its time limit. With busyWaits 2, the first two
        // waits time out and the third acquires.
        if (state_.heldElsewhere || state_.busyWaits > 0) {
            if (state_.busyWaits > 0) --state_.busyWaits;
            system_.clock_.Advance(timeoutMs);
            return MutexWaitResult::TimedOut;
        }
        owned_ = true;
        state_.heldByUs = true;
        // abandoned fires once. The wait still takes ownership and reports Abandoned, and later
        // waits report Acquired.
        if (state_.abandoned) {
            state_.abandoned = false;
            return MutexWaitResult::Abandoned;
        }
        return MutexWaitResult::Acquired;
    }

    void Release() override
    {
        owned_ = false;
        state_.heldByUs = false;
    }

private:
    FakeUsbSystem& system_;
    FakeMutexState& state_;
    bool owned_ = false;
};

// Creates the record on first use. OpenDevice only finds devices made here, so a test must name a
// device before the core can open it.
FakeDevice& FakeUsbSystem::Device(const std::string& path)
{
    auto& slot = devices_[path];
    if (!slot) slot = std::make_unique<FakeDevice>();
    return *slot;
}

std::string FakeUsbSystem::DeviceLockKey(const std::string& path)
{
    const auto key = deviceKeys.find(path);
    return key != deviceKeys.end() ? key->second : path;
}

// When failMutexes is set, no state is created for the name.
std::unique_ptr<rivlet2::IPortMutex> FakeUsbSystem::OpenMutex(const std::string& name)
{
    if (failMutexes) return nullptr;
    return std::make_unique<FakeMutex>(*this, mutexes_[name]);
}

std::unique_ptr<rivlet2::IUsbHandle> FakeUsbSystem::OpenDevice(const std::string& path, DeviceAccess access)
{
    // Every attempt is logged, including failed ones, so tests can see which paths were tried and
    // in what order.
    opens_.push_back({path, access});
    auto it = devices_.find(path);
    // opensFor is indexed by the access value. Its first entry is false by default, so that kind
    // of access fails unless a test enables it.
    if (it == devices_.end() || !it->second->opensFor[static_cast<unsigned>(access)]) return nullptr;
    return std::make_unique<FakeHandle>(*this, *it->second, path);
}

// The sizes are the ones offered to Write, not the ones accepted.
std::vector<uint32_t> PacketSizes(const std::vector<Event>& events)
{
    std::vector<uint32_t> sizes;
    for (const Event& e : events) {
        if (e.kind == Event::Write) sizes.push_back(e.size);
    }
    return sizes;
}

// Events are joined by single spaces. Set shows the protocol it set, Read and Write show the size
// asked for or offered, and Query and Recover show a letter alone.
std::string Trace(const std::vector<Event>& events)
{
    std::string text;
    for (const Event& e : events) {
        if (!text.empty()) text += ' ';
        switch (e.kind) {
        case Event::Query:
            text += "Q";
            break;
        case Event::Set:
            text += "S" + std::to_string(e.value);
            break;
        case Event::Recover:
            text += "X";
            break;
        case Event::Read:
            text += "R" + std::to_string(e.size);
            break;
        case Event::Write:
            text += "W" + std::to_string(e.size);
            break;
        }
    }
    return text;
}

} // namespace rivlet2test
