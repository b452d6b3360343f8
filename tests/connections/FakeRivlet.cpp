/*
 * Implements the scripted USB library by routing calls through a global pointer. The fake loader
 * hands out the address of a tag as its module. Symbol lookups on that module return free
 * functions that forward to the newest live FakeRivlet, reached through g_current. Each forwarded
 * call appends a RivletCall and takes the next Step from the reads or writes deque. It then moves
 * the fake clock on and keeps the step's device-gone error for LastDeviceError. A fake installs
 * itself as current when constructed and puts back the one it replaced when destroyed.
 */
#include "FakeRivlet.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/process/Clock.h"

namespace usbtest {
namespace {

// Plain function pointers carry no object, so the bound functions find their fake through this
// pointer, which is null while no FakeRivlet exists.
FakeRivlet* g_current = nullptr;

// A distinct address the fake hands out as its module.
int g_moduleTag = 0;

class FakeLoader final : public IModuleLoader {
public:
    explicit FakeLoader(FakeRivlet& fake) : fake_(fake) {}
    void* Open(const std::string& path) override
    {
        fake_.openedPaths.push_back(path);
        // Symbol and Close act only on the tag's address, so a module pointer from anywhere else
        // resolves nothing and is not counted as closed.
        return fake_.openSucceeds ? &g_moduleTag : nullptr;
    }
    void* Symbol(void* module, const char* name) override
    {
        return module == &g_moduleTag ? fake_.Symbol(name) : nullptr;
    }
    void Close(void* module) override
    {
        if (module == &g_moduleTag) ++fake_.closes;
    }

private:
    FakeRivlet& fake_;
};

// Every forwarder dereferences g_current as it stands, so the port may only call them while a
// FakeRivlet is alive.
int FileInitFn(const char* queue, char* serial) { return g_current->FileInit(queue, serial); }
int WriteEzFn(const unsigned char* data, uint32_t count, uint32_t* written, uint32_t timeoutMs, uint32_t packetSize)
{
    return g_current->Write(data, count, written, timeoutMs, packetSize);
}
int ReadEzFn(unsigned char* buffer, uint32_t count, uint32_t* read, uint32_t timeoutMs, uint32_t packetSize)
{
    return g_current->Read(buffer, count, read, timeoutMs, packetSize);
}
// The port never calls the forms with a queue; they only have to be there.
int WriteFn(const char*, const char*, const unsigned char*, uint32_t, uint32_t*, uint32_t, uint32_t)
{
    g_current->calls.push_back({"QMWriteFileWithPacketSize", {}, 0, 0, 0, {}, false});
    return 0;
}
int ReadFn(const char*, const char*, unsigned char*, uint32_t, uint32_t*, uint32_t, uint32_t)
{
    g_current->calls.push_back({"QMReadFileWithPacketSize", {}, 0, 0, 0, {}, false});
    return 0;
}
int ResetFn() { return g_current->Reset(); }
int LockFn(const char* queue, const char* port, uint32_t timeoutMs) { return g_current->Lock(queue, port, timeoutMs); }
int UnlockFn() { return g_current->Unlock(); }
int LastDeviceErrorFn(char* endpoint, uint32_t size, int* error)
{
    return g_current->LastDeviceError(endpoint, size, error);
}

} // namespace

// The fake that was current is kept so that destruction can hand control back to it, letting fakes
// nest like a stack.
FakeRivlet::FakeRivlet() : previous_(g_current) { g_current = this; }
FakeRivlet::~FakeRivlet()
{
    // Restores the previous fake only when this one is still current, so destroying an older fake
    // leaves a newer one in place.
    if (g_current == this) g_current = previous_;
}

FakeRivlet* FakeRivlet::Current() { return g_current; }

std::unique_ptr<IModuleLoader> FakeRivlet::Loader() { return std::make_unique<FakeLoader>(*this); }

void* FakeRivlet::Symbol(const char* name) const
{
    // The missing set is checked before the names, so a test can hide any of the functions below,
    // and an unknown name also yields null.
    if (missingSymbols.count(name) != 0) return nullptr;
    const std::string n = name;
    if (n == "QMFileInit") return reinterpret_cast<void*>(&FileInitFn);
    if (n == "QMWriteFileWithPacketSize") return reinterpret_cast<void*>(&WriteFn);
    if (n == "QMReadFileWithPacketSize") return reinterpret_cast<void*>(&ReadFn);
    if (n == "QMWriteFileWithPacketSizeEz") return reinterpret_cast<void*>(&WriteEzFn);
    if (n == "QMReadFileWithPacketSizeEz") return reinterpret_cast<void*>(&ReadEzFn);
    if (n == "QMResetPort") return reinterpret_cast<void*>(&ResetFn);
    if (n == "QMLockPort") return reinterpret_cast<void*>(&LockFn);
    if (n == "QMUnlockPort") return reinterpret_cast<void*>(&UnlockFn);
    if (n == "QMGetLastDeviceError") return reinterpret_cast<void*>(&LastDeviceErrorFn);
    return nullptr;
}

std::vector<RivletCall> FakeRivlet::CallsOf(const std::string& function) const
{
    std::vector<RivletCall> out;
    for (const RivletCall& c : calls) {
        if (c.function == function) out.push_back(c);
    }
    return out;
}

std::vector<uint8_t> FakeRivlet::WrittenBytes() const
{
    std::vector<uint8_t> out;
    for (const RivletCall& c : calls) {
        if (c.function == "QMWriteFileWithPacketSizeEz") out.insert(out.end(), c.data.begin(), c.data.end());
    }
    return out;
}

int FakeRivlet::FileInit(const char* queue, char* serialOut)
{
    // The queue text goes into the call's port field, with nullQueue marking a null queue.
    RivletCall call{"QMFileInit", {}, 0, 0, 0, queue != nullptr ? queue : "", queue == nullptr};
    calls.push_back(call);
    // Ten bytes are cleared and at most nine copied, so the serial always ends in a terminator:
    // "123456789AB" comes out as "123456789". The caller's buffer must hold ten bytes.
    std::memset(serialOut, 0, 10);
    std::memcpy(serialOut, serial.data(), std::min<size_t>(serial.size(), 9));
    return fileInitResult;
}

int FakeRivlet::Write(const unsigned char* data, uint32_t count, uint32_t* written, uint32_t timeoutMs,
                      uint32_t packetSize)
{
    // With no scripted step the default applies: count -1 and kAuto, so every byte counts as
    // written and the call returns 1.
    Step step;
    if (!writes.empty()) {
        step = writes.front();
        writes.pop_front();
    }
    lastGone_ = step.goneError;
    // A step count of -1 moves everything asked for, and any other count is capped at the request.
    // A count of 2 against 4 asked moves 2, so kAuto then returns 0.
    const uint32_t moved = step.count < 0 ? count : static_cast<uint32_t>(std::min<int64_t>(step.count, count));
    // With copying off the call is still recorded with its requested count, but its data stays
    // empty, so WrittenBytes misses those bytes.
    const uint32_t kept = keepWrittenBytes ? moved : 0;
    RivletCall call{"QMWriteFileWithPacketSizeEz", {data, data + kept}, count, timeoutMs, packetSize, {}, false};
    calls.push_back(call);
    *written = moved;
    if (clock != nullptr) clock->Advance(step.advanceMs);
    if (step.result == Step::kAuto) return moved == count ? 1 : 0;
    return step.result;
}

int FakeRivlet::Read(unsigned char* buffer, uint32_t count, uint32_t* read, uint32_t timeoutMs, uint32_t packetSize)
{
    calls.push_back({"QMReadFileWithPacketSizeEz", {}, count, timeoutMs, packetSize, {}, false});
    lastGone_ = 0;
    // With no script the read delivers nothing, returns 0 and uses up its whole time-out on the
    // clock.
    if (reads.empty()) {
        *read = 0;
        if (clock != nullptr) clock->Advance(timeoutMs);
        return 0;
    }
    Step& step = reads.front();
    lastGone_ = step.goneError;
    // The step is used by reference so that a partial read can shorten it. Ten scripted bytes
    // against a 4-byte request deliver 4 and return 1 under kAuto, and the other 6 wait for the
    // next read.
    const uint32_t moved = static_cast<uint32_t>(std::min<size_t>(step.bytes.size(), count));
    if (moved > 0) std::memcpy(buffer, step.bytes.data(), moved);
    *read = moved;
    const int result = step.result == Step::kAuto ? (moved == count ? 1 : 0) : step.result;
    if (clock != nullptr) clock->Advance(step.advanceMs);
    // What the request did not take stays for the next one, as in a device buffer.
    step.bytes.erase(step.bytes.begin(), step.bytes.begin() + moved);
    // A step leaves the queue only once its bytes are used up, so a step with no bytes, such as
    // NothingRead, lasts one call.
    if (step.bytes.empty()) reads.pop_front();
    return result;
}

int FakeRivlet::Reset()
{
    calls.push_back({"QMResetPort", {}, 0, 0, 0, {}, false});
    lastGone_ = 0;
    return 1;
}

int FakeRivlet::Lock(const char* queue, const char* port, uint32_t timeoutMs)
{
    calls.push_back({"QMLockPort", {}, 0, timeoutMs, 0, port != nullptr ? port : "", queue == nullptr});
    // A non-zero lockResult is a success, counted in locks and taking no time. A zero result is a
    // failure: it waits lockWaitMs, leaves lockErrno in errno and may report lockGoneError.
    lastGone_ = lockResult == 0 ? lockGoneError : 0;
    if (lockResult != 0) {
        ++locks;
        return lockResult;
    }
    if (clock != nullptr) clock->Advance(lockWaitMs);
    errno = lockErrno;
    return lockResult;
}

int FakeRivlet::Unlock()
{
    calls.push_back({"QMUnlockPort", {}, 0, 0, 0, {}, false});
    lastGone_ = 0;
    ++unlocks;
    return 1;
}

int FakeRivlet::LastDeviceError(char* endpoint, uint32_t size, int* error) const
{
    // The endpoint is cut to fit and terminated: a size of 5 turns "/dev/usb/lp0" into "/dev".
    if (lastGone_ == 0 || endpoint == nullptr || size == 0 || error == nullptr) return 0;
    const size_t n = std::min<size_t>(goneEndpoint.size(), size - 1);
    std::memcpy(endpoint, goneEndpoint.data(), n);
    endpoint[n] = '\0';
    *error = lastGone_;
    return 1;
}

Step ReadStep(std::vector<uint8_t> bytes, int result, uint64_t advanceMs)
{
    Step s;
    s.bytes = std::move(bytes);
    s.result = result;
    s.advanceMs = advanceMs;
    return s;
}

// Its empty bytes and result 0 make a read deliver nothing, even under a request for zero bytes.
Step NothingRead(uint64_t advanceMs)
{
    Step s;
    s.result = 0;
    s.advanceMs = advanceMs;
    return s;
}

Step WriteStep(int result, int64_t count, uint64_t advanceMs)
{
    Step s;
    s.result = result;
    s.count = count;
    s.advanceMs = advanceMs;
    return s;
}

} // namespace usbtest
