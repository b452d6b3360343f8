/*
 * Sends data to a USB printer through a dynamically loaded library, under the library's port lock.
 * Open reads the USB timeout from settings and finds the queue's port. It then registers the queue
 * with QMFileInit, which every Read, Write and SendFile requires through registered_, and takes a
 * lock that held_ keeps until destruction. Write and WriteSource go through WriteFrom, which locks
 * the port for one transfer and sends chunks until all are out or nothing moved for the time
 * limit. SendFile sends a mode command and header, then the batches the printer asks for in its
 * status replies. NoteDeviceFailure turns a library-reported device loss into a cause line and
 * steers the result codes.
 */
#include "connections/CPort_Usb_Rivlet.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/text/Bytes.h"
#include "common/ConsoleWriter.h"
#include "common/DebugLog.h"
#include "common/PrinterQueueUtils.h"
#include "common/Settings.h"
#include "platform/process/Clock.h"
#include "platform/process/Diagnostic.h"
#include "platform/devices/Spooler.h"

namespace {

// SendFileLocked sends these four bytes before the header, and the printer must take all four.
constexpr uint8_t kTransferModeCommand[4] = {0x1B, 0x69, 0x46, 0x44}; // ESC i F D
// Byte offsets in a file status reply: the byte at 18 must be 1 for the reply to be valid, and the
// four bytes from 24 hold, little-endian, how many bytes the printer expects next.
constexpr size_t kStatusTypeOffset = 18;
constexpr size_t kExpectedSizeOffset = 24;

const char kBadArguments[] =
    "*ERR - The pointers are not initialized, the buffer size is 0, or the printer port is "
    "empty(check GetPortNameFromPrinterName).";

// Callers pass a nonzero total, since CheckTransferArguments rejects size 0. The 64-bit product
// cannot overflow for 32-bit counts; for example, 3000000 of 4000000 gives 75.
unsigned Percent(uint64_t done, uint64_t total) { return static_cast<unsigned>(done * 100 / total); }

// Strictly after: at the deadline's own tick the time has not yet passed.
bool Passed(uint64_t deadline) { return platform::TickCountMs() > deadline; }

// Releases the library's port lock on every way out of a locked transfer.
class PortLock {
public:
    // The function pointer must be non-null; CheckTransferReady has checked QMUnlockPort before
    // any PortLock is made.
    explicit PortLock(PFN_QMUnlockPort unlock) : unlock_(unlock) {}
    ~PortLock() { unlock_(); }
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

private:
    PFN_QMUnlockPort unlock_;
};

} // namespace

CPort_Usb_Rivlet::CPort_Usb_Rivlet(std::string queue)
    : CPort_Usb_Rivlet(std::move(queue), std::make_unique<DlModuleLoader>())
{
}

// With a null loader nothing is loaded here or freed in the destructor.
CPort_Usb_Rivlet::CPort_Usb_Rivlet(std::string queue, std::unique_ptr<IModuleLoader> loader)
    : queue_(std::move(queue)), loader_(std::move(loader))
{
    if (loader_) {
        LoadRivlet2Dll(*loader_, &dll_);
    }
}

CPort_Usb_Rivlet::~CPort_Usb_Rivlet()
{
    // Releases the lock Open took and kept, since Close does not release it.
    if (held_ && dll_.QMUnlockPort != nullptr) {
        dll_.QMUnlockPort();
    }
    if (loader_) {
        FreeRivlet2Dll(*loader_, &dll_);
    }
}

// Without settings the default stays. A non-number is logged and the default kept. NaN or anything
// under kMinUsbTimeoutMs gives the minimum, and values at or above INT32_MAX give INT32_MAX. A
// value such as 1234.9 is truncated to 1234.
uint32_t CPort_Usb_Rivlet::GetUsbTimeout()
{
    int64_t timeout = kDefaultUsbTimeoutMs;
    CJsonPtr settings(LoadSettings());
    if (settings) {
        const cJSON* item = cJSON_GetObjectItem(settings.get(), "usb_timeout");
        if (cJSON_IsNumber(item)) {
            const double value = item->valuedouble;
            if (std::isnan(value) || value < static_cast<double>(kMinUsbTimeoutMs)) {
                timeout = kMinUsbTimeoutMs;
            } else if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
                timeout = std::numeric_limits<int32_t>::max();
            } else {
                timeout = static_cast<int64_t>(value); // truncated
            }
        } else {
            WriteDebugLog("ERR - usb_timeout type is not number.");
        }
    }
    WriteDebugLog("GetUsbTimeout - nUsbTimeout = %d", static_cast<int>(timeout));
    return static_cast<uint32_t>(timeout);
}

bool CPort_Usb_Rivlet::Open(int /*reserved*/)
{
    WriteDebugLog("CPort_Usb_Rivlet::Open - Start.");
    // Every Open discards an earlier SetTimeout and rereads usb_timeout.
    timeLimitMs_ = kDefaultTimeLimitMs;
    usbTimeoutMs_ = GetUsbTimeout();

    WriteDebugLog("GetPortNameFromPrinterName - %s", queue_.c_str());
    std::string port;
    // On failure portName_ keeps whatever an earlier Open stored.
    if (!GetPortNameFromPrinterName(queue_, port)) {
        WriteDebugLog("*ERR: Failed to GetPortNameFromPrinterName");
        return false;
    }
    portName_ = port;

    if (dll_.module == nullptr) {
        WriteDebugLog("*ERR - Failed to load Rivlet DLL.");
        return false;
    }
    if (dll_.QMFileInit == nullptr || dll_.QMResetPort == nullptr) {
        WriteDebugLog("*ERR - Failed to load function.");
        return false;
    }
    // The library compares queue names exactly; the spooler view finds them
    // whatever their letters' case: it is handed the name as the view spells it.
    platform::PrinterInfo stored;
    const std::string& queue = platform::Spooler::GetPrinter(queue_, stored) ? stored.name : queue_;
    // The buffer is cleared before the call and its last byte forced to a terminator after it, so
    // the log line cannot run past serial_.
    std::fill(std::begin(serial_), std::end(serial_), '\0');
    const int ok = dll_.QMFileInit(queue.c_str(), serial_);
    serial_[sizeof serial_ - 1] = '\0';
    if (ok == RIVLET2_FAILED) {
        WriteDebugLog("*ERR - Failed to fileInit - PrinterName='%s' SerialNum='%s'\n", queue.c_str(), serial_);
        return false;
    }
    // Set before the lock is tried, so a failed lock still leaves the queue registered for later
    // transfers.
    registered_ = true;
    dll_.QMResetPort();
    // The lock is taken once per object: held_ stops a second Open from locking again, and the
    // destructor releases it.
    if (!held_ && dll_.QMLockPort != nullptr && dll_.QMUnlockPort != nullptr) {
        const uint64_t waitStart = platform::TickCountMs();
        // Cleared so that an ETIMEDOUT read afterwards comes from this call and not an earlier
        // one.
        errno = 0;
        if (dll_.QMLockPort(nullptr, portName_.c_str(), usbTimeoutMs_) == RIVLET2_FAILED) {
            const bool busy = errno == ETIMEDOUT; // the library's word for a port another run kept
            WriteDebugLog("*ERR - Timeout with QMLockPort.");
            if (busy) {
                // Rounded to the nearest second: 1499 ms gives 1 s, 1500 ms gives 2 s.
                const uint64_t waitedS = (platform::TickCountMs() - waitStart + 500) / 1000;
                platform::NoteCause("print queue " + queue_,
                                    "waited " + std::to_string(waitedS) + " s for another run on " + portName_);
                return false;
            }
            // The lock fails at once when no printer answers the port.
            const std::string missing = platform::Spooler::MissingUsbPrinter(queue_);
            // When the spooler names no missing printer, the library's last device error supplies
            // the cause instead.
            if (!missing.empty())
                platform::NoteCause("print queue " + queue_, "no USB printer " + missing + " is connected");
            else
                NoteDeviceFailure();
            return false;
        }
        held_ = true;
    }
    WriteDebugLog("CPort_Usb_Rivlet::Open - Succeeded.");
    return true;
}

bool CPort_Usb_Rivlet::Read(void* buffer, uint32_t size, uint32_t* read)
{
    WriteDebugLog("CPort_Usb_Rivlet::Read Called.");
    if (read == nullptr) {
        return false;
    }
    *read = 0;
    if (buffer == nullptr || size == 0 || portName_.empty()) {
        return false;
    }
    if (dll_.module == nullptr) {
        WriteDebugLog("*ERR - Failed to load Rivlet DLL.");
        return false;
    }
    if (dll_.QMReadFileWithPacketSizeEz == nullptr || dll_.QMResetPort == nullptr) {
        WriteDebugLog("*ERR - Failed to load QMReadFileWithPacketSize.");
        return false;
    }
    if (!registered_) {
        WriteDebugLog("*ERR - Not do fileInit.");
        return false;
    }

    WriteDebugLog("QMReadFileWithPacketSizeEz");
    // Cleared so that only a loss noted during this read counts.
    deviceGone_ = false;
    auto* bytes = static_cast<unsigned char*>(buffer);
    uint32_t total = 0;
    const uint64_t start = platform::TickCountMs();
    // Repeated calls fill the buffer until it is full or kReadWindowMs has passed since the first
    // call.
    while (platform::TickCountMs() - start < kReadWindowMs && total < size) {
        const uint32_t wanted = size - total;
        uint32_t got = 0;
        const int ok = dll_.QMReadFileWithPacketSizeEz(bytes + total, wanted, &got, kReadCallMs, kPacketSize);
        // Clamped so that a call reporting more than it was asked for cannot push total past size.
        total += std::min(got, wanted);
        // A failed call ends the read once bytes have arrived or, with none yet, once a device
        // loss is noted. Otherwise the call is retried within the window. NoteDeviceFailure is
        // only asked when total is 0.
        if (ok == RIVLET2_FAILED && (total > 0 || NoteDeviceFailure())) {
            break;
        }
        // With readUntilTimeout_ off, an empty first call ends the read at once; with it on, empty
        // calls repeat until the window runs out.
        if (!readUntilTimeout_ && total == 0) {
            break;
        }
    }
    WriteDebugLog("Read - %d byte.", static_cast<int>(total));
    DumpDebugData("FromUSBPrinter.bin", bytes, static_cast<int>(total));
    *read = total;
    // True even with zero bytes: the caller learns what arrived only from *read.
    return true;
}

bool CPort_Usb_Rivlet::NoteDeviceFailure()
{
    // Returns whether the library reported a device error. Only then is deviceGone_ set and a
    // cause recorded, with ENOENT meaning no printer at that endpoint.
    char endpoint[260] = {};
    int error = 0;
    if (dll_.QMGetLastDeviceError == nullptr ||
        dll_.QMGetLastDeviceError(endpoint, sizeof endpoint, &error) == RIVLET2_FAILED) {
        return false;
    }
    deviceGone_ = true;
    WriteDebugLog("*ERR - The USB device %s is gone (error %d).", endpoint, error);
    if (error == ENOENT) {
        platform::NoteCause("print queue " + queue_, std::string("no USB printer is connected at ") + endpoint);
    } else {
        platform::NoteCause(endpoint, "printer unplugged or switched off (" + platform::SystemErrorText(error) + ")");
    }
    return true;
}

int32_t CPort_Usb_Rivlet::TransferFailure(bool moved)
{
    // NoteDeviceFailure runs first, so a loss is always recorded. kResultPortNotOpened is given
    // only when the device is gone and nothing of the failing step moved. Every other case gives
    // kResultSendFailedUsbTimeout.
    return NoteDeviceFailure() && !moved ? kResultPortNotOpened : kResultSendFailedUsbTimeout;
}

void CPort_Usb_Rivlet::NoteStall(uint64_t lastMoved)
{
    // Reports at most once while stallReported_ stays set, and only after kStallNoticeMs without
    // bytes moving.
    if (stallReported_ || platform::TickCountMs() - lastMoved < kStallNoticeMs) {
        return;
    }
    stallReported_ = true;
    platform::ReportCause("print queue " + queue_, "the printer stopped taking data (nothing for " +
                                                       std::to_string(kStallNoticeMs / 1000) + " s)");
}

bool CPort_Usb_Rivlet::CheckTransferArguments(const void* data, uint32_t size, const uint32_t* written) const
{
    if (data == nullptr || size == 0 || written == nullptr || portName_.empty()) {
        WriteDebugLog("%s", kBadArguments);
        return false;
    }
    return true;
}

// needsRead is true for SendFile, which reads status replies. A missing library or function gives
// kResultRivletMissing, while a queue Open never registered gives kResultInternalError.
int32_t CPort_Usb_Rivlet::CheckTransferReady(bool needsRead) const
{
    if (dll_.module == nullptr) {
        WriteDebugLog("*ERR - Failed to load Rivlet DLL.");
        return kResultRivletMissing;
    }
    if (dll_.QMWriteFileWithPacketSizeEz == nullptr || (needsRead && dll_.QMReadFileWithPacketSizeEz == nullptr) ||
        dll_.QMResetPort == nullptr || dll_.QMUnlockPort == nullptr || dll_.QMLockPort == nullptr) {
        WriteDebugLog("*ERR - Failed to load function.");
        return kResultRivletMissing;
    }
    if (!registered_) {
        WriteDebugLog("*ERR - Not do fileInit.");
        return kResultInternalError;
    }
    return kResultSuccess;
}

int32_t CPort_Usb_Rivlet::Write(const void* data, uint32_t size, uint32_t* written)
{
    WriteDebugLog("CPort_Usb_Rivlet::Write Called.");
    if (!CheckTransferArguments(data, size, written)) {
        return kResultInternalError;
    }
    CMemorySource source(data, size);
    return WriteFrom(source, written);
}

int32_t CPort_Usb_Rivlet::WriteSource(IByteSource& source, uint32_t* written)
{
    WriteDebugLog("CPort_Usb_Rivlet::Write Called.");
    // Any non-null address passes the check: the bytes come from the source.
    if (!CheckTransferArguments(&source, source.Size(), written)) {
        return kResultInternalError;
    }
    return WriteFrom(source, written);
}

int32_t CPort_Usb_Rivlet::WriteFrom(IByteSource& source, uint32_t* written)
{
    const uint32_t size = source.Size();
    const int32_t ready = CheckTransferReady(false);
    if (ready != kResultSuccess) {
        return ready;
    }

    // The port is reset and deviceGone_ cleared before every transfer, so a loss noted in an
    // earlier one does not shape this result.
    dll_.QMResetPort();
    deviceGone_ = false;
    if (dll_.QMLockPort(nullptr, portName_.c_str(), usbTimeoutMs_) == RIVLET2_FAILED) {
        WriteDebugLog("*ERR - Failed to QMLockPort.Error code:%u", static_cast<unsigned>(errno));
        NoteDeviceFailure();
        return kResultPortNotOpened;
    }
    int32_t result;
    {
        PortLock lock(dll_.QMUnlockPort);
        WriteDebugLog("QMWriteFileWithPacketSizeEz");
        const CConsoleWriter console;
        uint32_t done = 0;
        *written = 0;
        // The progress line is shown only when the data needs more than one chunk.
        progress_ = size > kChunkSize;
        // The time limit ends a write that the printer stopped taking, not a long
        // one (the pauses alone of a 2 GB file outlast the transfers' ten minutes):
        // every call that moves bytes starts it afresh.
        uint64_t lastMoved = platform::TickCountMs();

        while (platform::TickCountMs() - lastMoved < timeLimitMs_) {
            const uint8_t* bytes = nullptr;
            // Each pass asks the source for the piece at offset done, at most kChunkSize bytes or
            // what remains.
            const uint32_t chunk = source.Piece(done, std::min(size - done, kChunkSize), &bytes);
            // A source that yields nothing ends the transfer; the result then follows from how
            // many bytes went out.
            if (chunk == 0) {
                WriteDebugLog("*ERR - Failed to read the data to send.");
                break;
            }
            uint32_t got = 0;
            const int ok = dll_.QMWriteFileWithPacketSizeEz(bytes, chunk, &got, usbTimeoutMs_, kPacketSize);
            // Clamped so that done never passes size even if the library over-reports.
            got = std::min(got, chunk);
            if (got > 0) {
                lastMoved = platform::TickCountMs();
            }
            if (ok != RIVLET2_FAILED && got > 0) {
                if (progress_) {
                    // The percentage is taken before this chunk is added, so it trails by one
                    // chunk; the final line after the loop shows the true figure.
                    console.PrintProgress(Percent(done, size), false);
                }
                WriteDebugLog("WrittenEz - %d byte.", static_cast<int>(got));
                DumpDebugData("ToUSBPrinter.bin", bytes, static_cast<int>(got));
                done += got;
                *written = done;
                if (done == size) {
                    break;
                }
            } else {
                WriteDebugLog("bResult = %d ,WrittenEz - %d byte.", ok, static_cast<int>(done));
                // The next call goes on after what a failed call did get out.
                done += got;
                *written = done;
                if (done == size) {
                    break;
                }
                // Only a device loss reported by the library ends the loop early. Other failed or
                // empty calls repeat until lastMoved is older than timeLimitMs_.
                if (ok == RIVLET2_FAILED && NoteDeviceFailure()) {
                    break;
                }
                NoteStall(lastMoved);
            }
            // The pause follows every call, failed ones included, so retries are spaced by
            // kChunkPauseMs.
            platform::SleepMs(kChunkPauseMs);
        }

        if (progress_) {
            console.PrintProgress(Percent(done, size), true);
        }
        // A device gone with 0 bytes sent gives kResultPortNotOpened, and gone after some bytes
        // gives kResultSendFailedUsbTimeout. A limit reached with nothing sent gives
        // kResultSendFailed.
        if (done == size) {
            result = kResultSuccess;
        } else if (deviceGone_) {
            result = done == 0 ? kResultPortNotOpened : kResultSendFailedUsbTimeout;
        } else if (done == 0) {
            result = kResultSendFailed;
        } else {
            result = kResultSendFailedUsbTimeout;
        }
    }
    WriteDebugLog("CPort_Usb_Rivlet::Write - End. lResult = %d", static_cast<int>(result));
    return result;
}

uint32_t CPort_Usb_Rivlet::ReadFileStatus(uint8_t* status, uint32_t timeoutMs, uint64_t deadline, bool* lastOk)
{
    uint32_t have = 0;
    // Gathers exactly kFileStatusSize bytes over several calls until the fixed deadline. A failed
    // call stops the gathering only when a device loss is noted, and *lastOk tells the last call's
    // outcome.
    while (have < kFileStatusSize && !Passed(deadline)) {
        const uint32_t wanted = kFileStatusSize - have;
        uint32_t got = 0;
        *lastOk =
            dll_.QMReadFileWithPacketSizeEz(status + have, wanted, &got, timeoutMs, kPacketSize) != RIVLET2_FAILED;
        have += std::min(got, wanted);
        if (!*lastOk && have < kFileStatusSize && NoteDeviceFailure()) {
            break;
        }
    }
    return have;
}

int32_t CPort_Usb_Rivlet::SendFile(const void* header, uint32_t headerSize, const void* data, uint32_t size,
                                   uint32_t* written)
{
    WriteDebugLog("CPort_Usb_Rivlet::SendFile Called.");
    if (header == nullptr || headerSize == 0) {
        WriteDebugLog("%s", kBadArguments);
        return kResultInternalError;
    }
    if (!CheckTransferArguments(data, size, written)) {
        return kResultInternalError;
    }
    int32_t result = CheckTransferReady(true);
    if (result != kResultSuccess) {
        return result;
    }

    dll_.QMResetPort();
    *written = 0;
    deviceGone_ = false;
    // Unlike WriteFrom's limit, which restarts whenever bytes move, this deadline is fixed: mode
    // command, header, status replies and data must all finish within timeLimitMs_.
    const uint64_t deadline = platform::TickCountMs() + timeLimitMs_;
    bool lastOk = false;
    if (dll_.QMLockPort(nullptr, portName_.c_str(), usbTimeoutMs_) == RIVLET2_FAILED) {
        WriteDebugLog("*ERR - Timeout with QMLockPort.");
        NoteDeviceFailure();
        result = kResultPortNotOpened;
    } else {
        // Marks the lock as succeeded for the closing log line; SendFileLocked overwrites it with
        // each call's outcome.
        lastOk = true;
        PortLock lock(dll_.QMUnlockPort);
        result = SendFileLocked(static_cast<const uint8_t*>(header), headerSize, static_cast<const uint8_t*>(data),
                                size, written, deadline, &lastOk);
    }
    WriteDebugLog("CPort_Usb_Rivlet::SendFile - End. bResult = %d, lResult = %ld", lastOk ? RIVLET2_OK : RIVLET2_FAILED,
                  static_cast<long>(result));
    return result;
}

int32_t CPort_Usb_Rivlet::SendFileLocked(const uint8_t* header, uint32_t headerSize, const uint8_t* data, uint32_t size,
                                         uint32_t* written, uint64_t deadline, bool* lastOk)
{
    const CConsoleWriter console;
    uint32_t got = 0;

    *lastOk = dll_.QMWriteFileWithPacketSizeEz(kTransferModeCommand, sizeof kTransferModeCommand, &got, usbTimeoutMs_,
                                               kPacketSize) != RIVLET2_FAILED;
    // got > 0 tells TransferFailure that part of the command went out, so the result is not
    // kResultPortNotOpened.
    if (!*lastOk || got < sizeof kTransferModeCommand) {
        WriteDebugLog("*ERR - Wirte transferModeCommand..");
        return TransferFailure(got > 0);
    }
    if (Passed(deadline)) {
        WriteDebugLog("*ERR - Timeout with wirte transferModeCommand.");
        return kResultSendFailedUsbTimeout;
    }

    got = 0;
    *lastOk = dll_.QMWriteFileWithPacketSizeEz(header, headerSize, &got, usbTimeoutMs_, kPacketSize) != RIVLET2_FAILED;
    if (!*lastOk || got < headerSize) {
        WriteDebugLog("*ERR - Wirte file Header.");
        return TransferFailure(true);
    }
    uint8_t status[kFileStatusSize] = {};
    got = 0;
    *lastOk =
        dll_.QMReadFileWithPacketSizeEz(status, kFileStatusSize, &got, usbTimeoutMs_, kPacketSize) != RIVLET2_FAILED;
    if (!*lastOk || got < kFileStatusSize) {
        WriteDebugLog("*ERR - No Read file status.");
        return TransferFailure(true);
    }
    // Any type byte other than 1 is a refusal, reported as kResultSendFailed without touching
    // device state.
    if (status[kStatusTypeOffset] != 1) {
        WriteDebugLog("*ERR - Read illegal file status.");
        return kResultSendFailed;
    }
    uint32_t batch = ReadLe32(status + kExpectedSizeOffset);
    // If the printer expects exactly size bytes, this first batch is the last and no further
    // status is read. If it expects 4000000 of a 3000000-byte file, last is false and the batch is
    // cut to 3000000.
    bool last = batch == size;
    batch = std::min(batch, size);

    uint32_t done = 0;
    for (;;) {
        progress_ = batch > kChunkSize;
        while (batch > 0) {
            if (Passed(deadline)) {
                WriteDebugLog("*ERR - Timeout with read FileStatusInfo.");
                return kResultSendFailedUsbTimeout;
            }
            // Each chunk goes after its own 4-byte little-endian length; for 25000 bytes with a
            // kChunkSize of 10000 the lengths would be 10000, 10000 and 5000.
            const uint32_t chunk = std::min(batch, kChunkSize);
            uint8_t length[4];
            WriteLe32(length, chunk);
            got = 0;
            *lastOk = dll_.QMWriteFileWithPacketSizeEz(length, sizeof length, &got, usbTimeoutMs_, kPacketSize) !=
                      RIVLET2_FAILED;
            if (!*lastOk || got < sizeof length) {
                WriteDebugLog("*ERR - Write with PacketSize.");
                return TransferFailure(true);
            }
            got = 0;
            *lastOk = dll_.QMWriteFileWithPacketSizeEz(data + done, chunk, &got, usbTimeoutMs_, kPacketSize) !=
                      RIVLET2_FAILED;
            got = std::min(got, chunk);
            WriteDebugLog("WrittenEz - %d byte. Timeout - %d ms.", static_cast<int>(got),
                          static_cast<int>(usbTimeoutMs_));
            if (progress_) {
                console.PrintProgress(Percent(done, size), false);
            }
            // A call that takes no bytes counts as a failure, which keeps the inner loop from
            // spinning.
            if (!*lastOk || got == 0) {
                WriteDebugLog("*ERR - Write with Packet.");
                return TransferFailure(true);
            }
            // A partly taken chunk leaves its rest in batch, which is then sent with a fresh
            // length prefix.
            batch -= got;
            done += got;
            *written = done;
            platform::SleepMs(kChunkPauseMs);
        }
        if (Passed(deadline)) {
            WriteDebugLog("*ERR - Timeout with Write Packet.");
            return kResultSendFailedUsbTimeout;
        }
        if (last) {
            if (progress_) {
                console.PrintProgress(Percent(done, size), true);
            }
            return done == size ? kResultSuccess : kResultSendFailedUsbTimeout;
        }

        WriteDebugLog("Start to read status response from the device.");
        // At most one further status is read. The batch it asks for is final, and if that leaves
        // bytes unsent the result is kResultSendFailedUsbTimeout.
        last = true;
        // Once everything is out the printer may take a while to store it:
        // 1.5 ms per thousand bytes.
        const uint64_t storeMs = static_cast<uint64_t>(size) * 1500 / 1000000;
        const uint32_t timeout =
            done < size ? usbTimeoutMs_ : static_cast<uint32_t>(std::max<uint64_t>(usbTimeoutMs_, storeMs));
        std::fill(std::begin(status), std::end(status), 0);
        if (ReadFileStatus(status, timeout, deadline, lastOk) < kFileStatusSize) {
            WriteDebugLog("*ERR - No Read file status.");
            return kResultSendFailedUsbTimeout;
        }
        if (status[kStatusTypeOffset] != 1) {
            WriteDebugLog("*ERR - Read illegal file status.");
            return kResultSendFailed;
        }
        batch = ReadLe32(status + kExpectedSizeOffset);
        if (batch == 0 || done == size) {
            // The printer expects nothing more, or nothing is left to give it.
            if (progress_) {
                console.PrintProgress(Percent(done, size), true);
            }
            return kResultSuccess;
        }
        // The next batch is cut to what remains unsent.
        batch = std::min(batch, size - done);
    }
}

// Releases nothing: the lock Open took is kept until the object is destroyed.
bool CPort_Usb_Rivlet::Close() { return true; }

bool CPort_Usb_Rivlet::SetTimeout(uint32_t ms)
{
    // Holds only until the next Open, which resets the limit to kDefaultTimeLimitMs. It sets
    // WriteFrom's idle limit and SendFile's overall deadline.
    timeLimitMs_ = ms;
    return true;
}

bool CPort_Usb_Rivlet::IsDllLoaded() { return dll_.module != nullptr; }

void CPort_Usb_Rivlet::SetReadUntilTimeout(bool on) { readUntilTimeout_ = on; }
