// The information queries, the restart and the model-name check of a package.
// Most of them are one status query inside the frame of every operation; the
// restart and the memory query also send printer commands themselves.
//
// The restart drops the status cache once its command is out: the device check
// before the command filled the cache with the idle printer, and polling that
// answer would report the restart done without asking the printer again.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/DebugLog.h"
#include "operations/DeviceSupport.h"
#include "answers/MdmStatusText.h"
#include "operations/PrinterOperations.h"
#include "platform/process/Clock.h"

namespace {

// BuildBlock appends exactly four bytes from each array it is given, so every command here must
// stay four bytes long.
constexpr uint8_t kRasterModeCommand[] = {0x1B, 0x69, 0x61, 0x01};      // ESC i a 0x01
constexpr uint8_t kRestartCommand[] = {0x1B, 0x69, 0x55, 0x78};         // ESC i U x
constexpr uint8_t kTemplateListCommand[] = {0x1B, 0x69, 0x46, 0x49};    // ESC i F I
constexpr uint8_t kLeaveRasterModeCommand[] = {0x1B, 0x69, 0x61, 0xFF}; // ESC i a 0xFF

// Restart pauses 15 s, then retries the status check every second until 60 s have passed since the
// command was sent. The pause counts toward that limit, which leaves about 45 s of polling.
constexpr uint32_t kRestartPauseMs = 15000;
constexpr uint32_t kRestartRetryMs = 1000;
constexpr uint64_t kRestartLimitMs = 60000;
// This is the wait between the block that enters raster mode and the memory query.
constexpr uint32_t kMemoryQueryPauseMs = 100;

// These are the fields the queries share. With the default DeviceCheck::First the frame checks the
// device itself. Callers that pass InSteps call scope.CheckDevice at the point they choose, as
// GetMedia, GetMDMStatus and ReadBuffer do.
OperationFrameSpec Spec(const char* name, const char* startLine, const char* endPrefix,
                        DeviceCheck check = DeviceCheck::First)
{
    OperationFrameSpec spec;
    spec.name = name;
    spec.startLine = startLine;
    spec.endPrefix = endPrefix;
    spec.deviceCheck = check;
    return spec;
}

// The text operations refuse a missing string and hand back an emptied one.
std::function<ResultCode()> EmptyTextFirst(std::string* text)
{
    // The returned function is handed to a frame as beforeReadiness. A null pointer ends the
    // operation with kResultInternalError. A non-null string starts empty, so a query that fails
    // before writing leaves no earlier text in it.
    return [text]() -> ResultCode {
        if (text == nullptr) {
            WriteDebugLog("*ERR - The pointer is not initialized.");
            return kResultInternalError;
        }
        text->clear();
        return kResultSuccess;
    };
}

// A block of printer commands, through the HTTPS client when the transfers take
// that road, else through the firmware port without a reply.
ResultCode SendCommands(CTransferSteps& steps, bool http, IVireon* vireon, IPort* firmwarePort,
                        const CDataBuffer& block)
{
    // The result of whichever route is taken comes back unchanged.
    if (http) return vireon->Send(0, 1, block.Data(), block.Size());
    return steps.SendDataCommon(block.Data(), block.Size(), firmwarePort, false);
}

// The block is the four bytes of first, followed by the four of second when second is non-null.
// That gives 8 bytes for Restart and for the memory entry, and 4 for leaving raster mode. A false
// return means an Append failed, and every caller turns that into kResultInternalError.
bool BuildBlock(CDataBuffer* block, const uint8_t* first, const uint8_t* second)
{
    if (!block->Append(first, 4)) return false;
    return second == nullptr || block->Append(second, 4);
}

std::string LowerAscii(std::string text)
{
    // Each byte goes through unsigned char before std::tolower, so bytes above 127 are passed in
    // range. The copy taken by value leaves the caller's string untouched.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

ResultCode CPrinterOperations::GetMedia(MediaInfo* media)
{
    static const OperationFrameSpec spec =
        Spec(OperationName::GetMedia, "Start - GetMedia", "Exit - GetMedia (lResult=", DeviceCheck::InSteps);
    return RunFrame(spec, [&](OperationScope& scope) -> ResultCode {
        // This one looks at its argument only once the connection objects are known.
        if (media == nullptr) {
            WriteDebugLog("*ERR - The pointer is not initialized.");
            return kResultInternalError;
        }
        // The argument is checked before the device, so a null pointer is refused without asking
        // the printer anything.
        if (const ResultCode r = scope.CheckDevice(); r != kResultSuccess) return r;
        return status->QueryMediaInfo(media);
    });
}

ResultCode CPrinterOperations::GetDeviceName(std::string* name)
{
    // This spec is built on every call rather than kept static, because beforeReadiness captures
    // this call's pointer. The same holds for every query below that sets beforeReadiness.
    OperationFrameSpec spec =
        Spec(OperationName::GetDeviceName, "Start - GetDeviceName", "Exit - GetDeviceName (lResult=");
    spec.beforeReadiness = EmptyTextFirst(name);
    return RunFrame(spec, [&](OperationScope&) { return status->QueryDeviceName(name); });
}

ResultCode CPrinterOperations::GetDeviceCode(std::string* code)
{
    OperationFrameSpec spec =
        Spec(OperationName::GetDeviceCode, "Start - pDeviceCode", "Exit - GetDeviceCode (lResult=");
    spec.beforeReadiness = EmptyTextFirst(code);
    return RunFrame(spec, [&](OperationScope&) -> ResultCode {
        std::vector<Tq3HeaderInfo> headers;
        if (const ResultCode r = status->QueryTq3Headers(&headers); r != kResultSuccess) return r;
        // Only the second header is read, yet fewer than three headers count as a failed
        // verification.
        if (headers.size() < 3) {
            WriteDebugLog("*ERR - tq3 header list size < 3.");
            return kResultVerifyFailed;
        }
        char text[8];
        // Each value is cast through uint8_t so a negative char does not sign-extend. %x drops
        // leading zeros, so model 0x0A and series 0x03 give "a3". At most "ffff" plus the
        // terminator is written, which fits in the 8 bytes.
        std::snprintf(text, sizeof text, "%x%x", static_cast<unsigned>(static_cast<uint8_t>(headers[1].model)),
                      static_cast<unsigned>(static_cast<uint8_t>(headers[1].series)));
        *code = text;
        return kResultSuccess;
    });
}

ResultCode CPrinterOperations::GetFirmwareVersion(std::string* version)
{
    OperationFrameSpec spec =
        Spec(OperationName::GetFirmwareVersion, "Start - GetFirmwareVersion", "Exit - GetFirmwareVersion (lResult=");
    spec.beforeReadiness = EmptyTextFirst(version);
    return RunFrame(spec, [&](OperationScope&) -> ResultCode {
        ResultCode r = status->QueryFirmwareVersion(version);
        if (r == kResultSuccess) return r;
        // Only kResultBadFileHeader is renamed, to kResultPrinterInfoFailed. Every other failure
        // passes through unchanged, and all failures are logged.
        if (r == kResultBadFileHeader) r = kResultPrinterInfoFailed;
        WriteDebugLog("*ERR - Failed to get firmware info. %ld", static_cast<long>(r));
        return r;
    });
}

ResultCode CPrinterOperations::GetCountryCode(std::string* country)
{
    OperationFrameSpec spec =
        Spec(OperationName::GetCountryCode, "Start - GetCountryCode", "Exit - GetCountryCode (lResult=");
    spec.beforeReadiness = EmptyTextFirst(country);
    return RunFrame(spec, [&](OperationScope&) { return status->QueryCountryCode(country); });
}

ResultCode CPrinterOperations::GetTotalPageCount(std::string* pages)
{
    OperationFrameSpec spec =
        Spec(OperationName::GetTotalPageCount, "Start - GetTotalPageCount", "Exit - GetTotalPageCount (lResult=");
    spec.beforeReadiness = EmptyTextFirst(pages);
    return RunFrame(spec, [&](OperationScope&) { return status->QueryTotalPageCount(pages); });
}

ResultCode CPrinterOperations::GetMDMStatus(std::string* text)
{
    OperationFrameSpec spec = Spec(OperationName::GetMDMStatus, "Start - GetMDMStatus",
                                   "Exit - GetMDMStatus (lResult=", DeviceCheck::InSteps);
    spec.beforeReadiness = EmptyTextFirst(text);
    return RunFrame(spec, [&](OperationScope& scope) -> ResultCode {
        // USB ports are refused before the device check, so no status query is made for them.
        if (!port->IsLanPort()) {
            WriteDebugLog("*ERR - Get Mdm status not support USB.");
            return kResultInterfaceNotSupported;
        }
        if (const ResultCode r = scope.CheckDevice(); r != kResultSuccess) return r;

        std::string directMode;
        if (const ResultCode r = status->QueryMDMDirectMode(&directMode); r != kResultSuccess) {
            WriteDebugLog("*ERR - Failed to QueryMDMDirectMode. %x", static_cast<unsigned>(r));
            *text = FormatMdmFailure("Failed to get DirectMode. Error code is ", r);
            return r;
        }
        // Only the exact text "0" counts as direct mode off. Any other answer, an empty one
        // included, goes on to the server queries.
        if (directMode == "0") {
            *text = kMdmDirectModeOffText;
            WriteDebugLog("No Error. Direct Mode is not activated.");
            return kResultSuccess;
        }

        std::string server;
        if (const ResultCode r = status->QueryMDMServerName(&server); r != kResultSuccess) {
            WriteDebugLog("*ERR - Failed to QueryMDMServerName. %x", static_cast<unsigned>(r));
            *text = FormatMdmFailure("Failed to get server address. Error code is ", r);
            return r;
        }
        // Asked although not shown: a printer that cannot tell it is not set up.
        std::string serverPort;
        if (const ResultCode r = status->QueryMDMServerPort(&serverPort); r != kResultSuccess) {
            WriteDebugLog("*ERR - Failed to QueryMDMServerPort. %x", static_cast<unsigned>(r));
            *text = FormatMdmFailure("Failed to get server port number. Error code is ", r);
            return r;
        }
        // From here on, failures still fill the caller's text through FormatMdmFailure but write
        // no debug line.
        std::string sntp;
        if (const ResultCode r = status->QuerySntpServerState(&sntp); r != kResultSuccess) {
            *text = FormatMdmFailure("Failed to get SNTP server state. Error code is ", r);
            return r;
        }
        std::string modeFlags;
        if (const ResultCode r = status->QueryMDMModeState(&modeFlags); r != kResultSuccess) {
            *text = FormatMdmFailure("Failed to get MDM mode state. Error code is ", r);
            return r;
        }
        std::string communication;
        if (const ResultCode r = status->QueryMDMCommunicationState(&communication); r != kResultSuccess) {
            *text = FormatMdmFailure("Failed to get MDM communication state. Error code is ", r);
            return r;
        }

        *text = FormatMdmStatus(server, sntp, modeFlags, communication);
        return kResultSuccess;
    });
}

ResultCode CPrinterOperations::Restart()
{
    static const OperationFrameSpec spec = Spec(OperationName::Restart, "Start - Restart", "Exit - Restart (lResult=");
    return RunFrame(spec, [&](OperationScope&) -> ResultCode {
        // This runs after the frame's own device check, the default First.
        if (const ResultCode r = transfer.CheckVireonCommunication(); r != kResultSuccess) {
            WriteDebugLog("*ERR - Failed to CheckVireonCommunication. %ld", static_cast<long>(r));
            return r;
        }
        CDataBuffer block;
        // Raster mode and the restart go out together as one 8-byte block.
        if (!BuildBlock(&block, kRasterModeCommand, kRestartCommand)) return kResultInternalError;
        if (const ResultCode r = SendCommands(transfer, HttpTransferOn(), vireon, firmwarePort, block);
            r != kResultSuccess) {
            return r;
        }

        // The clock starts only after the send succeeded, so the 60 s limit covers the 15 s pause
        // as well.
        const uint64_t sent = platform::TickCountMs();
        // The cache still holds the printer as it was before the restart.
        status->ClearStatusCache();
        platform::SleepMs(kRestartPauseMs);
        while (platform::TickCountMs() - sent < kRestartLimitMs) {
            if (CheckStatusAndSupportedDevice(OperationName::Restart) == kResultSuccess) break;
            platform::SleepMs(kRestartRetryMs);
        }
        // Elapsed time is measured again after the loop. A check that starts before 60 s but
        // succeeds after it still ends here: one starting at 59.5 s and returning at 60.2 s yields
        // kResultPrinterInfoFailed.
        if (platform::TickCountMs() - sent >= kRestartLimitMs) {
            WriteDebugLog("*ERR - Timeout to check device status.");
            return kResultPrinterInfoFailed;
        }
        return kResultSuccess;
    });
}

ResultCode CPrinterOperations::GetMemory(uint32_t* bytes, bool total)
{
    OperationFrameSpec spec = Spec(OperationName::GetMemory, "Start - GetMemory.", "End - GetMemory (lResult = ");
    // This checks only the output pointer; total needs no check.
    spec.beforeReadiness = [bytes]() -> ResultCode {
        if (bytes != nullptr) return kResultSuccess;
        WriteDebugLog("*ERR: Invalid arguments.");
        return kResultInternalError;
    };
    return RunFrame(spec, [&](OperationScope&) -> ResultCode {
        if (const ResultCode r = transfer.CheckVireonCommunication(); r != kResultSuccess) {
            WriteDebugLog("*ERR - Failed to CheckVireonCommunication. %ld", static_cast<long>(r));
            return r;
        }
        const bool http = HttpTransferOn();
        CDataBuffer enter;
        // This block is the raster-mode command followed by the template-list command.
        if (!BuildBlock(&enter, kRasterModeCommand, kTemplateListCommand)) return kResultInternalError;
        if (const ResultCode r = SendCommands(transfer, http, vireon, firmwarePort, enter); r != kResultSuccess)
            return r;

        platform::SleepMs(kMemoryQueryPauseMs);
        // total selects 1 and otherwise 0 is passed; the query writes through bytes.
        const ResultCode query = status->QueryMemory(bytes, total ? 1 : 0);

        // The printer is in raster mode now; it leaves it whatever the query gave.
        WriteDebugLog("Start to send Revert Command Mode Command.");
        CDataBuffer leave;
        // The leave block is sent even after a failed query. A query failure takes precedence over
        // a leave failure. When the query succeeded, the leave result is returned, so a failed
        // leave turns the whole operation into a failure.
        const ResultCode left = BuildBlock(&leave, kLeaveRasterModeCommand, nullptr)
                                    ? SendCommands(transfer, http, vireon, firmwarePort, leave)
                                    : kResultInternalError;
        return query != kResultSuccess ? query : left;
    });
}

ResultCode CPrinterOperations::ReadBuffer(uint8_t* buffer, uint32_t* count)
{
    OperationFrameSpec spec =
        Spec(OperationName::ReadBuffer, "Start - ReadBuffer", "Exit - ReadBuffer (lResult=", DeviceCheck::InSteps);
    spec.accept114 = true;
    spec.beforeReadiness = [buffer, count]() -> ResultCode {
        if (buffer != nullptr && count != nullptr) return kResultSuccess;
        WriteDebugLog("*ERR: Invalid arguments.");
        return kResultInternalError;
    };
    return RunFrame(spec, [&](OperationScope& scope) -> ResultCode {
        if (port->IsLanPort()) {
            WriteDebugLog("*ERR - Not support ReadBuffer by LAN.");
            return kResultInterfaceNotSupported;
        }
        // wanted is read before the call because ReadBuffer overwrites *count with the length it
        // produced.
        const uint32_t wanted = *count;
        if (const ResultCode r = status->ReadBuffer(buffer, count); r != kResultSuccess) {
            WriteDebugLog("*ERR - Failed to ReadBuffer. %x", static_cast<unsigned>(r));
            return r;
        }
        // The caller's buffer holds `wanted` bytes: a larger count must not send
        // anyone reading past it.
        if (*count > wanted) *count = wanted;
        // The device is checked after the read. The bytes already in buffer stay there even when
        // this check fails.
        return scope.CheckDevice();
    });
}

ResultCode CPrinterOperations::VerifyDeviceCodeOrName(std::string modelName)
{
    static const OperationFrameSpec spec =
        StepFrameSpec("Start - VerifyDeviceCodeOrName.", "Exit - VerifyDeviceCodeOrName.(lResult = ");
    return RunFrame(spec, [&](OperationScope&) -> ResultCode {
        // The inner lambda lets each early return pass through the outer frame's single exit.
        // GetDeviceCode and GetDeviceName each run their own frame nested inside this one.
        const ResultCode result = [&]() -> ResultCode {
            std::string code;
            if (const ResultCode r = GetDeviceCode(&code); r != kResultSuccess) {
                WriteDebugLog("*ERR - Failed to GetDeviceCode.");
                return r;
            }
            // The code is lower-case hex from GetDeviceCode, so the package name is lowered first:
            // "A3" matches "a3". The name comparison further down stays case-sensitive.
            if (LowerAscii(modelName) == code) return kResultSuccess;

            std::string name;
            if (const ResultCode r = GetDeviceName(&name); r != kResultSuccess) {
                WriteDebugLog("*ERR - Failed to GetDeviceName.");
                return r;
            }
            // "Tarvell HX-5170K" is named HX-5170K in a package.
            if (const std::size_t blank = name.find(' '); blank != std::string::npos) name.erase(0, blank + 1);
            // The name must match exactly after everything up to and including its first space is
            // dropped. A name without a space is compared whole.
            if (modelName == name) return kResultSuccess;

            WriteDebugLog("*ERR - The device name or code was not match.");
            WriteDebugLog("       RpkDev = %s", modelName.c_str());
            WriteDebugLog("       DevName = %s", name.c_str());
            WriteDebugLog("       DevCode = %s", code.c_str());
            return kResultModelMismatch;
        }();
        return result;
    });
}
