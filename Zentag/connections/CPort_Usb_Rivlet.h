#pragma once
// The port of a printer on a USB print queue, through the USB port library.
// Besides reading and writing it carries the printer's file-transfer protocol:
// a template-data file goes out as a header and then data in the batches that
// the printer's file-status replies announce.
//
// The first successful Open takes the library's port lock and the port keeps it
// until it is destroyed, so that no other process gets between one command and
// its reply: a run holds its printer from its first command to its last reply.
// Another process that holds the port longer than the USB time-out makes Open
// fail, and the wait is the run's cause ("waited 5 s for another run on USB001").
// The library is registered with the queue's name as the spooler spells it, so any
// letters the user typed work. Write and SendFile lock and unlock around
// themselves as well; the library counts those locks of the same port, so their
// unlock leaves the hold in place. Close does nothing, so the port can be opened again at any time.
//
// A printer that is gone (unplugged, switched off, its node without a driver) ends
// a transfer at once: 302 once bytes moved, 200 before. Its cause is kept for the
// end of the run (platform::NoteCause) with the device's node and the system's
// reason, so a printer that restarts on purpose says nothing. A printer that only
// stops taking data is given the write time limit, and the run says once, after
// kStallNoticeMs without progress, that it stopped taking data.
//
// The settings' usb_timeout is read on every Open. A number is truncated to a
// whole count of milliseconds and held between 2000 and INT32_MAX, so a huge
// value in the file cannot overflow the count.

#include <cstdint>
#include <memory>
#include <string>

#include "connections/IPort.h"
#include "connections/RivletBinding.h"

class CPort_Usb_Rivlet final : public IPort {
public:
    static constexpr uint32_t kDefaultTimeLimitMs = 5000;
    static constexpr uint32_t kDefaultUsbTimeoutMs = 5000;
    static constexpr uint32_t kMinUsbTimeoutMs = 2000;
    static constexpr uint32_t kChunkSize = 0x80000;
    static constexpr uint32_t kPacketSize = 512;
    static constexpr uint32_t kChunkPauseMs = 200;
    // A Read gathers bytes for this long, in library calls of kReadCallMs.
    static constexpr uint32_t kReadWindowMs = 2000;
    static constexpr uint32_t kReadCallMs = 500;
    static constexpr uint32_t kFileStatusSize = 32;
    static constexpr uint64_t kStallNoticeMs = 10000;

    // Binds rivlet2 from the program folder.
    explicit CPort_Usb_Rivlet(std::string queue);
    // Binds through `loader` (tests hand in a table of their own).
    CPort_Usb_Rivlet(std::string queue, std::unique_ptr<IModuleLoader> loader);
    ~CPort_Usb_Rivlet() override;

    bool Open(int reserved) override;
    bool Read(void* buffer, uint32_t size, uint32_t* read) override;
    int32_t Write(const void* data, uint32_t size, uint32_t* written) override;
    // Sends each chunk as it comes: a file need not be in memory whole.
    int32_t WriteSource(IByteSource& source, uint32_t* written) override;
    int32_t SendFile(const void* header, uint32_t headerSize, const void* data, uint32_t size,
                     uint32_t* written) override;
    bool Close() override;
    bool SetTimeout(uint32_t ms) override;
    bool IsDllLoaded() override;
    void SetReadUntilTimeout(bool on) override;

    // The settings' USB time-out: 5000 without a usable number, at least 2000.
    static uint32_t GetUsbTimeout();

    const std::string& PortName() const { return portName_; }
    uint32_t TimeLimitMs() const { return timeLimitMs_; }
    uint32_t UsbTimeoutMs() const { return usbTimeoutMs_; }
    bool IsRegistered() const { return registered_; }
    bool DeviceGone() const override { return deviceGone_; }

private:
    int32_t WriteFrom(IByteSource& source, uint32_t* written);
    // False (logged) when the data pointer, size or port name is unusable.
    bool CheckTransferArguments(const void* data, uint32_t size, const uint32_t* written) const;
    // -1 when the binding has what Write/SendFile need and the port is open;
    // else the result code (logged).
    int32_t CheckTransferReady(bool needsRead) const;
    int32_t SendFileLocked(const uint8_t* header, uint32_t headerSize, const uint8_t* data, uint32_t size,
                           uint32_t* written, uint64_t deadline, bool* lastOk);
    // Reads a 32-byte file status in repeated calls until it is whole or the
    // deadline has passed; the count of bytes that came.
    uint32_t ReadFileStatus(uint8_t* status, uint32_t timeoutMs, uint64_t deadline, bool* lastOk);
    // After a library call that failed: when it met a device that is not there or
    // went away, keeps the cause and gives true.
    bool NoteDeviceFailure();
    // The result of a transfer that a failed library call ends.
    int32_t TransferFailure(bool moved);
    // Says once that the printer stopped taking data, when nothing moved for long.
    void NoteStall(uint64_t lastMoved);

    std::string queue_;
    std::string portName_;
    char serial_[16] = {};
    uint32_t timeLimitMs_ = kDefaultTimeLimitMs;
    std::unique_ptr<IModuleLoader> loader_;
    Rivlet2Dll dll_;
    uint32_t usbTimeoutMs_ = kDefaultUsbTimeoutMs;
    bool registered_ = false;
    bool held_ = false; // this port holds the library's port lock
    bool progress_ = false;
    bool readUntilTimeout_ = true;
    bool deviceGone_ = false;
    bool stallReported_ = false;
};
