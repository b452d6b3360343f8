// The exported functions: each one hands its arguments to the one process-wide
// CRivletCore and lets no exception out of the library.
#include "rivlet2/rivlet2.h"

#include "rivlet2/PlatformUsbSystem.h"
#include "rivlet2/RivletCore.h"
#include "rivlet2/UsbDevicePrefixes.h"

#include "platform/process/Clock.h"

#include <algorithm>
#include <cstring>

namespace {

// The system member is declared before core, so it is built first and destroyed last; core is
// handed it at construction and may use it until core's own end.
struct Library {
    rivlet2::CPlatformUsbSystem system;
    rivlet2::CRivletCore core{system, platform::GetClock(), rivlet2::ConfiguredDevicePrefixes()};
};

// Made on first use; its end (library unload, process exit) unlocks a port that a
// caller left locked.
Library& State()
{
    // A function-local static: built on the first call from any export and built only once even
    // when several threads make that first call together.
    static Library library;
    return library;
}

rivlet2::CRivletCore& Core() { return State().core; }

// Every call starts with no device failure of its own, so that what
// QMGetLastDeviceError tells belongs to the call before it.
template <typename F>
int Guarded(F&& f) noexcept
{
    try {
        State().system.ForgetDeviceFailure();
        // The lambda's int becomes the export's result unchanged; only an escaping exception is
        // replaced by RIVLET2_FAILED below.
        return f();
    } catch (...) {
        return RIVLET2_FAILED;
    }
}

} // namespace

extern "C" {

RIVLET2_API int QMWriteFile(const char* queue, const char* port, const unsigned char* data, uint32_t count,
                            uint32_t* written, uint32_t timeoutMs)
{
    // The forms without a packet size pass 64; the WithPacketSize forms pass the caller's value
    // through unchanged.
    return Guarded([&] { return Core().Write(queue, port, data, count, written, timeoutMs, 64); });
}

RIVLET2_API int QMReadFile(const char* queue, const char* port, unsigned char* buffer, uint32_t count, uint32_t* read,
                           uint32_t timeoutMs)
{
    return Guarded([&] { return Core().Read(queue, port, buffer, count, read, timeoutMs, 64); });
}

RIVLET2_API int QMFileInit(const char* queue, char* serial)
{
    return Guarded([&] { return Core().FileInit(queue, serial); });
}

RIVLET2_API int QMWriteFileEz(const unsigned char* data, uint32_t count, uint32_t* written, uint32_t timeoutMs)
{
    // The Ez forms take no queue or port; Core decides which device they reach.
    return Guarded([&] { return Core().WriteEz(data, count, written, timeoutMs, 64); });
}

RIVLET2_API int QMReadFileEz(unsigned char* buffer, uint32_t count, uint32_t* read, uint32_t timeoutMs)
{
    return Guarded([&] { return Core().ReadEz(buffer, count, read, timeoutMs, 64); });
}

RIVLET2_API int QMResetPort(void)
{
    return Guarded([&] { return Core().ResetPort(); });
}

RIVLET2_API int QMLockPort(const char* queue, const char* port, uint32_t timeoutMs)
{
    return Guarded([&] { return Core().LockPort(queue, port, timeoutMs); });
}

RIVLET2_API int QMUnlockPort(void)
{
    return Guarded([&] { return Core().UnlockPort(); });
}

RIVLET2_API int QMWriteFileWithPacketSize(const char* queue, const char* port, const unsigned char* data,
                                          uint32_t count, uint32_t* written, uint32_t timeoutMs, uint32_t packetSize)
{
    return Guarded([&] { return Core().Write(queue, port, data, count, written, timeoutMs, packetSize); });
}

RIVLET2_API int QMReadFileWithPacketSize(const char* queue, const char* port, unsigned char* buffer, uint32_t count,
                                         uint32_t* read, uint32_t timeoutMs, uint32_t packetSize)
{
    return Guarded([&] { return Core().Read(queue, port, buffer, count, read, timeoutMs, packetSize); });
}

RIVLET2_API int QMWriteFileWithPacketSizeEz(const unsigned char* data, uint32_t count, uint32_t* written,
                                            uint32_t timeoutMs, uint32_t packetSize)
{
    return Guarded([&] { return Core().WriteEz(data, count, written, timeoutMs, packetSize); });
}

RIVLET2_API int QMReadFileWithPacketSizeEz(unsigned char* buffer, uint32_t count, uint32_t* read, uint32_t timeoutMs,
                                           uint32_t packetSize)
{
    return Guarded([&] { return Core().ReadEz(buffer, count, read, timeoutMs, packetSize); });
}

RIVLET2_API int QMGetLastDeviceError(char* endpoint, uint32_t size, int* error)
{
    // This export does not go through Guarded, so reading the last failure does not clear it: two
    // calls in a row report the same failure until another export starts.
    try {
        const auto& failure = State().system.LastDeviceFailure();
        // Fails when no failure is recorded, when either output pointer is null, or when size is 0
        // (which would leave no room for the terminator).
        if (!failure || endpoint == nullptr || size == 0 || error == nullptr) return RIVLET2_FAILED;
        // The endpoint text is cut to fit: for an endpoint of 4 characters and size 3, n is 2, two
        // characters are copied, the terminator goes at index 2, and the result is still
        // RIVLET2_OK.
        const size_t n = std::min<size_t>(failure->endpoint.size(), size - 1);
        std::memcpy(endpoint, failure->endpoint.data(), n);
        endpoint[n] = '\0';
        *error = failure->error;
        return RIVLET2_OK;
    } catch (...) {
        return RIVLET2_FAILED;
    }
}

} // extern "C"
