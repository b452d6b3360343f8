/*
 * Writes RAW bytes to a print queue through a spooler job. Open only checks that the queue exists
 * and sets open_. Each Write or SendFile starts its own job, feeds it pieces of at most kPieceSize
 * bytes while the time limit lasts, then ends the job. Read always gives zero bytes, and Close
 * only clears open_.
 */
#include "connections/CPort_Printer.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "common/DebugLog.h"
#include "platform/process/Clock.h"
#include "platform/devices/Spooler.h"

CPort_Printer::CPort_Printer(std::string queueName) : queueName_(std::move(queueName)) {}

CPort_Printer::~CPort_Printer() { Close(); }

bool CPort_Printer::Open(int /*reserved*/)
{
    WriteDebugLog("OpenPrinter - %s", queueName_.c_str());
    platform::PrinterInfo info;
    if (!platform::Spooler::GetPrinter(queueName_, info)) {
        // No system error exists for an unknown queue here; report "no such entry".
        WriteDebugLog("*ERR: Failed. %x", static_cast<unsigned>(ENOENT));
        open_ = false;
        return false;
    }
    open_ = true;
    return true;
}

bool CPort_Printer::Read(void* /*buffer*/, uint32_t /*size*/, uint32_t* read)
{
    WriteDebugLog("CPort_Printer::Read Called.");
    if (read == nullptr) {
        return false;
    }
    *read = 0;
    return true;
}

void CPort_Printer::WritePieces(platform::SpoolJob& job, const uint8_t* data, uint32_t size, uint64_t startMs,
                                uint32_t* written)
{
    uint32_t done = 0;
    // The limit is checked only before each piece, so one slow job.Write can carry the write past
    // it. With 25000 bytes the pieces are 10000, 10000 and 5000.
    while (done < size && platform::TickCountMs() - startMs < timeLimitMs_) {
        const uint32_t piece = std::min<uint32_t>(size - done, kPieceSize);
        size_t appended = 0;
        const bool ok = job.Write(data + done, piece, appended);
        // A failed job.Write may still have appended bytes. They are counted before the loop
        // stops, so *written matches what went into the job.
        if (appended > 0) {
            DumpDebugData("ToPrintQueue.bin", data + done, static_cast<int>(appended));
            done += static_cast<uint32_t>(appended);
            *written += static_cast<uint32_t>(appended);
        }
        if (!ok) {
            break;
        }
    }
}

int32_t CPort_Printer::Write(const void* data, uint32_t size, uint32_t* written)
{
    if (data == nullptr || size == 0 || written == nullptr) {
        return kResultInternalError;
    }
    const uint64_t startMs = platform::TickCountMs();
    *written = 0;
    platform::SpoolJob job;
    if (!open_ || !job.Start(queueName_)) {
        return kResultSendFailed;
    }
    WritePieces(job, static_cast<const uint8_t*>(data), size, startMs, written);
    // The job is ended on every path once Start succeeded, a partial write included.
    job.End();
    if (*written == size) {
        return kResultSuccess;
    }
    // For example, 25000 asked and 10000 taken gives kResultSendFailedUsbTimeout, while none taken
    // gives kResultSendFailed.
    return *written == 0 ? kResultSendFailed : kResultSendFailedUsbTimeout;
}

int32_t CPort_Printer::SendFile(const void* header, uint32_t headerSize, const void* data, uint32_t size,
                                uint32_t* written)
{
    if (header == nullptr || headerSize == 0 || data == nullptr || size == 0 || written == nullptr) {
        return kResultInternalError;
    }
    const uint64_t startMs = platform::TickCountMs();
    *written = 0;
    platform::SpoolJob job;
    if (!open_ || !job.Start(queueName_)) {
        return kResultSendFailed;
    }
    // Header bytes are not counted in *written, which is compared with the data size only. A
    // failed header skips the data, so *written stays 0 and the result is kResultSendFailed.
    size_t headerWritten = 0;
    const bool headerOk = job.Write(header, headerSize, headerWritten);
    if (headerWritten > 0) {
        DumpDebugData("ToPrintQueue.bin", header, static_cast<int>(headerWritten));
    }
    if (headerOk) {
        WritePieces(job, static_cast<const uint8_t*>(data), size, startMs, written);
    }
    job.End();
    if (*written == size) {
        return kResultSuccess;
    }
    return *written == 0 ? kResultSendFailed : kResultSendFailedUsbTimeout;
}

bool CPort_Printer::Close()
{
    WriteDebugLog("CPort_Printer::Close Called.");
    if (open_) {
        WriteDebugLog("ClosePrinter.");
        open_ = false;
    }
    return true;
}

bool CPort_Printer::SetTimeout(uint32_t /*ms*/) { return true; }

void CPort_Printer::SetReadUntilTimeout(bool /*on*/) {}
