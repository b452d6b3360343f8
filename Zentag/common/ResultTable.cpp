/*
 * Pairs each result code with its user-facing text, and derives from those pairs the message line,
 * the full error list and the process exit status. The table is built once, on the first call to
 * ResultTable. GetResultMessage and FormatErrorList both walk it in row order, so the row order is
 * the order of the printed list. ExitStatusFromResult needs no table and maps a code by arithmetic
 * alone.
 */
#include "common/ResultTable.h"

#include <cstdio>

namespace {

// The path-too-long text embeds kMaxPathLength, so it follows that constant: with 259 it ends "the
// upper limit is 259.".
std::vector<ResultRow> BuildResultTable()
{
    return {
        {kResultSuccess, "Succeeded."},
        {kResultInternalError, "Internal system error."},
        {kResultUnsupportedCommand, "Include unsupported command, please see /help."},
        {kResultPathTooLong,
         "File path or printer name is too long, the upper limit is " + std::to_string(kMaxPathLength) + "."},
        {kResultNoPrinter, "Printer is not specified, please use /ip or /printer."},
        {kResultPrinterNotSupported, "The printer is not supported by Zentag."},
        {kResultExtensionNotSupported, "The file extension is not supported by this command."},
        {kResultInterfaceNotSupported, "The interface is not supported by this command."},
        {kResultFileNotFound, "Cannot find the specified file."},
        {kResultFileNotOpened, "Cannot open the specified file."},
        {kResultBadFileHeader, "File header is invalid, please check the file."},
        {kResultModelMismatch, "The file does not match the printer's series and model."},
        {kResultCountryMismatch, "The file does not match the printer's country code."},
        {kResultRivletMissing, "rivlet2.dll need to place in same folder with Zentag.exe."},
        {kResultSnmpLibraryMissing, "tvlsnmp.dll need to place in same folder with Zentag.exe."},
        {kResultConverterMissing,
         "DLL for file convert need to place in ConvertDlls folder that is in same folder with Zentag.exe."},
        {kResultUnzipMissing, "unzip32.dll need to place in same with Zentag.exe."},
        {kResultModelNotSupported, "The printer model is not supported by this command."},
        {kResultBadIndex, "The specified index value is invalid."},
        {kResultPortNotOpened, "Cannot open a port, please check usb connection."},
        {kResultUnzipFailed, "Cannot unzip the file."},
        {kResultPrinterBusy, "Cannot start communication with the printer. (Probably the printer is printing)"},
        {kResultDebugModeFailed, "Cannot update debug mode."},
        {kResultSettingFileFailed, "Cannot update local setting file."},
        {kResultBinConversionFailed, "Cannot translate the file to bin."},
        {kResultRpkConversionFailed, "Cannot translate the file to rpk."},
        {kResultPrinterInfoFailed, "Cannot get printer information, please check whether printer screen is home."},
        {kResultSendFailed, "Send file/command is failed."},
        {kResultSendFailedUsbTimeout, "Send file/command is failed. Please try to use /usb_timeout command."},
        {kResultSendFailedMibTryCount, "Send file/command is failed. Please try to use /mib_try_count command."},
        {kResultVerifyFailed, "Send file/command is succeeded but verify is failed."},
        {kResultVerifyFailedUsbTimeout,
         "Send file/command is succeeded but verify is failed. Please try to use /usb_timeout command."},
        {kResultVerifyFailedMibTryCount,
         "Send file/command is succeeded but verify is failed. Please try to use /mib_try_count command."},
        {kResultItemNotFound, "The target item does not exist in the printer."},
        {kResultPasswordNeeded, "Enter the printer's login password to continue."},
        {kResultInitialPasswordNotChanged, "Change the initial login password to continue."},
        {kResultSecureTransferNotSupported, "Your printer or firmware version does not support secure transfer."},
        {kResultFirmwareUpdateNeeded, "Update the printer's firmware to continue."},
    };
}

// A message line, number prefix included, is cut to at most this many bytes.
constexpr std::size_t kMaxResultMessage = 1023;

} // namespace

const std::vector<ResultRow>& ResultTable()
{
    // Built on first use, thread-safe, so no static initialiser of another file
    // can see it half made.
    static const std::vector<ResultRow> table = BuildResultTable();
    return table;
}

std::string GetResultMessage(ResultCode code)
{
    // A linear search where the first row with the code wins; a code absent from the table falls
    // through to the empty string.
    for (const ResultRow& row : ResultTable()) {
        if (row.code != code) continue;
        std::string line;
        // Success carries no number, so its line is just "Succeeded.".
        if (code != kResultSuccess) {
            char number[16];
            // %04d pads to four digits: 108 gives "0108\t", 0 gives "0000\t"; 16 bytes hold any
            // int, the tab and the terminator.
            std::snprintf(number, sizeof number, "%04d\t", static_cast<int>(code));
            line = number;
        }
        line += row.text;
        // The cut is taken after the prefix is joined, so it may fall inside the text.
        if (line.size() > kMaxResultMessage) line.resize(kMaxResultMessage);
        return line;
    }
    return std::string();
}

int ExitStatusFromResult(ResultCode code)
{
    if (code == kResultSuccess) return 0;
    // Result 0 cannot exit 0, or a shell would read an internal error as success.
    if (code == kResultInternalError) return 1;
    // Only the low byte survives: 301 exits 45, 311 exits 55, and another negative code such as -2
    // exits 254.
    return static_cast<int>(static_cast<uint32_t>(code) & 0xFFu);
}

std::string FormatErrorList()
{
    std::string text = "*** SDK Error Code ***\n";
    // Rows come out in table order, so adding a row places it in the list where it sits in
    // BuildResultTable.
    for (const ResultRow& row : ResultTable()) {
        if (row.code == kResultSuccess) continue;
        char number[16];
        // The list separates number and text with a space, unlike the tab of GetResultMessage,
        // e.g. "0101 Include unsupported command, please see /help.".
        std::snprintf(number, sizeof number, "%04d ", static_cast<int>(row.code));
        text += number;
        text += row.text;
        text += "\n";
    }
    return text;
}
