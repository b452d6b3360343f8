#include "common/ResultTable.h"

#include <cstdio>

namespace {

std::vector<ResultRow> BuildResultTable()
{
    return {
        {-1, "Succeeded."},
        {0, "Internal system error."},
        {101, "Include unsupported command, please see /help."},
        {103, "File path or printer name is too long, the upper limit is " + std::to_string(kMaxPathLength) + "."},
        {104, "Printer is not specified, please use /ip or /printer."},
        {105, "The printer is not supported by Zentag."},
        {106, "The file extension is not supported by this command."},
        {107, "The interface is not supported by this command."},
        {108, "Cannot find the specified file."},
        {109, "Cannot open the specified file."},
        {110, "File header is invalid, please check the file."},
        {111, "The file does not match the printer's series and model."},
        {112, "The file does not match the printer's country code."},
        {113, "rivlet2.dll need to place in same folder with Zentag.exe."},
        {114, "tvlsnmp.dll need to place in same folder with Zentag.exe."},
        {115, "DLL for file convert need to place in ConvertDlls folder that is in same folder with Zentag.exe."},
        {116, "unzip32.dll need to place in same with Zentag.exe."},
        {117, "The printer model is not supported by this command."},
        {118, "The specified index value is invalid."},
        {200, "Cannot open a port, please check usb connection."},
        {201, "Cannot unzip the file."},
        {202, "Cannot start communication with the printer. (Probably the printer is printing)"},
        {203, "Cannot update debug mode."},
        {204, "Cannot update local setting file."},
        {205, "Cannot translate the file to bin."},
        {206, "Cannot translate the file to rpk."},
        {300, "Cannot get printer information, please check whether printer screen is home."},
        {301, "Send file/command is failed."},
        {302, "Send file/command is failed. Please try to use /usb_timeout command."},
        {303, "Send file/command is failed. Please try to use /mib_try_count command."},
        {304, "Send file/command is succeeded but verify is failed."},
        {305, "Send file/command is succeeded but verify is failed. Please try to use /usb_timeout command."},
        {306, "Send file/command is succeeded but verify is failed. Please try to use /mib_try_count command."},
        {307, "The target item does not exist in the printer."},
        {308, "Enter the printer's login password to continue."},
        {309, "Change the initial login password to continue."},
        {310, "Your printer or firmware version does not support secure transfer."},
        {311, "Update the printer's firmware to continue."},
    };
}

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
    for (const ResultRow& row : ResultTable()) {
        if (row.code != code) continue;
        std::string line;
        if (code != kResultSuccess) {
            char number[16];
            std::snprintf(number, sizeof number, "%04d\t", static_cast<int>(code));
            line = number;
        }
        line += row.text;
        if (line.size() > kMaxResultMessage) line.resize(kMaxResultMessage);
        return line;
    }
    return std::string();
}

int ExitStatusFromResult(ResultCode code)
{
    if (code == kResultSuccess) return 0;
    if (code == 0) return 1;
    return static_cast<int>(static_cast<uint32_t>(code) & 0xFFu);
}

std::string FormatErrorList()
{
    std::string text = "*** SDK Error Code ***\r\n";
    for (const ResultRow& row : ResultTable()) {
        if (row.code == kResultSuccess) continue;
        char number[16];
        std::snprintf(number, sizeof number, "%04d ", static_cast<int>(row.code));
        text += number;
        text += row.text;
        text += "\r\n";
    }
    return text;
}
