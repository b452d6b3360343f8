#pragma once
// The one abstraction through which the program moves bytes to and from a
// printer: raw TCP, USB, the firmware port of a queue and the print-queue port.

#include <cstdint>
#include <vector>

#include "common/ByteSource.h"
#include "common/ResultTable.h"

// Write and SendFile answer with the program's result codes: kResultSuccess when
// every byte was written; kResultInternalError for a null pointer, size 0 or a port
// that is not usable; kResultRivletMissing when the USB port library or a function
// of it is missing; kResultPortNotOpened without an inner port or when the printer
// port is not locked; kResultSendFailed when nothing was written,
// kResultSendFailedUsbTimeout when only part of it was; kResultSendFailedMibTryCount
// when raw TCP's time limit ran out with data left.

class IPort {
public:
    IPort() = default;
    IPort(const IPort&) = delete;
    IPort& operator=(const IPort&) = delete;

    // Main and the firmware port delete ports through this interface.
    virtual ~IPort() = default;

    // Makes the port ready; `reserved` is passed as 0 or 1 and never read.
    virtual bool Open(int reserved) = 0;
    // Reads up to `size` bytes; the count goes to *read.
    virtual bool Read(void* buffer, uint32_t size, uint32_t* read) = 0;
    // Writes `size` bytes; the count goes to *written. Returns a result code (above).
    virtual int32_t Write(const void* data, uint32_t size, uint32_t* written) = 0;
    // Write for bytes that come piece by piece (a file read while it goes out). The
    // raw TCP and USB ports send each piece as it comes; a port that can only
    // send from memory gathers them first.
    virtual int32_t WriteSource(IByteSource& source, uint32_t* written)
    {
        if (written == nullptr) return kResultInternalError;
        *written = 0;
        std::vector<uint8_t> all;
        all.reserve(source.Size());
        while (all.size() < source.Size()) {
            const uint8_t* piece = nullptr;
            const uint32_t n = source.Piece(all.size(), static_cast<uint32_t>(source.Size() - all.size()), &piece);
            if (n == 0) return kResultSendFailed;
            all.insert(all.end(), piece, piece + n);
        }
        return Write(all.data(), static_cast<uint32_t>(all.size()), written);
    }
    // Sends a template-data file (header, then data) through the printer's
    // file-transfer protocol; *written counts data bytes. Returns a result code (above).
    virtual int32_t SendFile(const void* header, uint32_t headerSize, const void* data, uint32_t size,
                             uint32_t* written) = 0;
    // Releases the connection; the port can be opened again.
    virtual bool Close() = 0;
    // Time limit of later writes and file transfers, in ms.
    virtual bool SetTimeout(uint32_t ms) = 0;
    // True only for the raw TCP port.
    virtual bool IsLanPort() { return false; }
    // True only for a USB port whose USB port library is bound.
    virtual bool IsDllLoaded() { return false; }
    // USB only: whether a read keeps waiting for data until its time limit.
    virtual void SetReadUntilTimeout(bool on) = 0;
    // USB only: true when the last read or write met a printer that is gone (its
    // cause is kept by the port).
    virtual bool DeviceGone() const { return false; }
};
