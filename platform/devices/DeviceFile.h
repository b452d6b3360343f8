#pragma once
// An open device path of the system image (platform/devices/Devices.h): reads and writes
// with a time limit that behave like overlapped requests waited for with a time
// limit and cancelled when it runs out. A request that runs out reports TimedOut
// with the bytes it moved until then; Gone means the device is no longer there
// (unplugged, switched off, hung up: a new plug is a new node, so nothing on this
// descriptor can work again); Failed means the endpoint refused it at once for
// another reason (opened without that access, an error of the system).
//
// All handles of the process on one endpoint share one descriptor (the USB printer
// driver lets a device node be opened only once):
//  - device node (character device such as /dev/usb/lp0): opened read-write by the
//    first handle and closed with the last, so that other processes can open it in
//    turn. The device controls go to the driver.
//  - AF_UNIX SOCK_SEQPACKET socket (a simulated printer): one message per USB
//    transfer. The connection is made by the first handle and kept while the
//    process lives, like a printer that stays plugged in: what the printer sent is
//    kept until a read takes it, whichever handle reads and whether or not a
//    handle was open when it came. A read takes at most its size; the rest of the
//    message waits for the next read. A zero-length message completes a read with
//    0 bytes. A hang-up or error ends the connection; the next open makes a new
//    one. A socket has no device controls: they fail and the last of them are
//    recorded (RecordedDeviceControls) so tests can see them.
// A write of 0 bytes completes at once and sends nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class DeviceAccess : unsigned {
    Read = 1,
    Write = 2,
    ReadWrite = 3,
};

enum class IoStatus {
    Completed, // the request ended within its time limit
    TimedOut,  // the time limit ran out; the request was cancelled
    Failed,    // the request could not be made
    Gone,      // the device has gone away
};

struct IoResult {
    IoStatus status = IoStatus::Failed;
    uint32_t transferred = 0;
    int error = 0; // Failed and Gone: the system's error (a hang-up is ENODEV)
};

// True for the errors by which the system says that a device it had is gone.
bool IsDeviceGoneError(int error);

// The USB printer device controls, by their control codes.
enum class DeviceControl : uint32_t {
    GetProtocol = 0x220044, // 4 bytes out: the protocol in use
    SetProtocol = 0x220048, // 4 bytes in: the protocol to use
    SoftReset = 0x22002C,   // no buffers: recover the device
};

struct DeviceControlRecord {
    std::string endpoint;
    DeviceControl control;
    uint32_t value; // the protocol set; 0 for the others
};

class DeviceFile {
public:
    // Opens the endpoint of devicePath. Null when the path has no endpoint, the
    // endpoint is neither a character device nor a socket, or it cannot be opened
    // (a socket nobody listens on: the printer is unplugged). `error`, when given,
    // gets the system's error of the failed open (0 when the path has no endpoint
    // or the endpoint is of another kind).
    static std::unique_ptr<DeviceFile> Open(std::string_view devicePath, DeviceAccess access, int* error = nullptr);

    ~DeviceFile();
    DeviceFile(const DeviceFile&) = delete;
    DeviceFile& operator=(const DeviceFile&) = delete;

    // Time limits are program milliseconds (platform/process/Clock.h, RealWaitMs).
    IoResult Read(void* buffer, uint32_t size, uint32_t timeoutMs);
    IoResult Write(const void* data, uint32_t size, uint32_t timeoutMs);

    bool QueryProtocol(uint32_t& protocol);
    bool SetProtocol(uint32_t protocol);
    bool SoftReset();

    const std::string& Endpoint() const;

    struct Shared;

private:
    DeviceFile(std::shared_ptr<Shared> shared, DeviceAccess access);

    std::shared_ptr<Shared> shared_;
    DeviceAccess access_;
};

// The last controls (at most 64) that could not be sent to their endpoint, oldest
// first.
std::vector<DeviceControlRecord> RecordedDeviceControls();
void ClearRecordedDeviceControls();

// Ends the kept socket connections that no open handle uses.
void CloseIdleDeviceEndpoints();

} // namespace platform
