#include "cli/ProgramRun.h"

#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/CommandArgs.h"
#include "cli/CommandLineParser.h"
#include "answers/CommandOutput.h"
#include "common/ConsoleWriter.h"
#include "common/DebugLog.h"
#include "common/NetworkUtils.h"
#include "answers/ResultFormatting.h"
#include "cli/SendFileList.h"
#include "common/Settings.h"
#include "cli/TargetConnections.h"
#include "cli/Texts.h"
#include "answers/FontListText.h"
#include "operations/PrinterOperations.h"
#include "platform/ConsoleCodePage.h"
#include "platform/Elevation.h"
#include "platform/UiLanguage.h"

namespace {

constexpr const char* kDashes = "-------------------------------------------------";
constexpr uint32_t kReadBufferSize = 1024;

void LogStartLines(int argc, char** argv)
{
    WriteDebugLog("%s", kDashes);
    WriteDebugLog("Start");
    WriteDebugLog("%s", kDashes);
    WriteDebugLog("Command Args count = %d", argc);
    for (int i = 0; i < argc; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "  %02d: ", i);
        const std::string argument = argv != nullptr && argv[i] != nullptr ? argv[i] : "";
        WriteDebugLogLong((number + MaskSecretArgument(argument)).c_str());
    }
}

void LogEndLines()
{
    WriteDebugLog("%s", kDashes);
    WriteDebugLog("End.");
    WriteDebugLog("%s", kDashes);
}

// The state of one run and the rows it can carry out.
class Run {
public:
    Run(int argc, char** argv, RunTrace* trace) : argc_(argc), argv_(argv), trace_(trace) {}

    ResultCode Execute();

private:
    void RunLocalCommand(LocalCommand command);
    void RunRow(DispatchRow row);

    // The 103 check: a path (or index text) typed with more than 259 characters
    // is not handed to the operation.
    bool TooLong(DispatchRow row, const std::string& path);
    void Warn() const { console_.Print("%s", kWarningLine); }
    void Called() const
    {
        if (trace_ != nullptr) trace_->operationCalled = true;
    }
    void ResultLine() const { console_.PrintResult(result_, output_); }

    int argc_;
    char** argv_;
    RunTrace* trace_;

    CommandArgs args_;
    CPrinterOperations ops_;
    CConsoleWriter console_;
    ResultCode result_ = kResultSuccess;
    std::string badArgument_;
    std::string output_;
    TargetConnections target_;
};

ResultCode Run::Execute()
{
    if (!platform::UiLanguage::IsJapaneseUi()) platform::ConsoleCodePage::SwitchOutputToUtf8();
    LogStartLines(argc_, argv_);

    if (!ParseCommandLine(argc_, argv_, &args_, &badArgument_, &result_)) {
        if (!badArgument_.empty()) {
            WriteDebugLogLong(("*ERR - Unknown Argument = " + MaskSecretArgument(badArgument_)).c_str());
            if (result_ == kResultSuccess) result_ = 101;
            console_.Print("%s", GetResultMessage(result_).c_str());
        } else if (result_ == kResultSuccess) {
            // An empty argument is refused without a line, but a refused command
            // line must not exit as if its command had been carried out.
            result_ = 101;
        }
        LogEndLines();
        return result_;
    }
    if (trace_ != nullptr) trace_->parsed = true;
    ops_.SetPortInstances(nullptr, nullptr, nullptr, nullptr, &console_);

    if (std::optional<LocalCommand> local = SelectLocalCommand(args_)) {
        if (trace_ != nullptr) trace_->localCommand = *local;
        RunLocalCommand(*local);
        LogEndLines();
        return result_;
    }

    GetUiLocaleKey();

    if (BuildTargetConnections(args_, argc_, console_, &result_, &target_)) {
        ops_.SetPortInstances(target_.dataPort.get(), target_.firmwarePort.get(), target_.status.get(),
                              target_.vireon.get(), &console_);
        if (!StartWinsock()) WriteDebugLog("*ERR - Failed to WSAStartup");
        std::setlocale(LC_TIME, "");
        if (std::optional<DispatchRow> row = SelectDispatchRow(args_)) {
            if (trace_ != nullptr) trace_->dispatchRow = *row;
            RunRow(*row);
        } else if (args_.printer.empty() && args_.ip.empty()) {
            // The target check comes before every row after the settings, given or not.
            result_ = 104;
            console_.PrintResult(result_, std::string());
        }
    }

    // The operations object must not outlive what it borrows.
    ops_.SetPortInstances(nullptr, nullptr, nullptr, nullptr, &console_);
    target_ = TargetConnections();
    StopWinsock();
    LogEndLines();
    return result_;
}

void Run::RunLocalCommand(LocalCommand command)
{
    switch (command) {
    case LocalCommand::DebugSwitch: {
        const bool enable = args_.debug_mode == "Enable";
        if (SetDebugMode(args_.debug_mode) == 1) {
            result_ = IsDebugEnabled() == enable ? kResultSuccess : 203;
        } else {
            result_ = 203;
        }
        console_.PrintResult(result_, std::string());
        break;
    }
    case LocalCommand::Version: {
        std::string name, version;
        GetVersionStrings(&name, &version);
        console_.Print("%s\r\n%s", name.c_str(), version.c_str());
        break;
    }
    case LocalCommand::Help:
        console_.Print("%s", GetUsageText().c_str());
        break;
    case LocalCommand::ErrorList:
        console_.Print("%s", FormatErrorList().c_str());
        break;
    case LocalCommand::License:
        PrintWideText(LoadOpenSourceNotice());
        break;
    }
}

bool Run::TooLong(DispatchRow row, const std::string& path)
{
    // A bare name typed for a file is checked as typed: the program folder put in
    // front of it may be of any length.
    const auto typed = args_.typed_lengths.find(OptionName(row));
    const std::size_t length = typed != args_.typed_lengths.end() ? typed->second : path.size();
    if (length <= kMaxPathLength) return false;
    result_ = 103;
    ResultLine();
    return true;
}

void Run::RunRow(DispatchRow row)
{
    if (RowNeedsTarget(row) && args_.printer.empty() && args_.ip.empty()) {
        result_ = 104;
        ResultLine();
        return;
    }
    switch (row) {
    case DispatchRow::SaveBin:
        if (args_.font_index == -1) args_.font_index = 0;
        if (TooLong(row, args_.save_bin)) return;
        Called();
        result_ = ops_.SaveBin(args_.save_bin, static_cast<unsigned>(args_.font_index), args_.font_name);
        ResultLine();
        return;
    case DispatchRow::UsbTimeout:
        Called();
        if (SetUsbTimeout(static_cast<unsigned>(args_.usb_timeout))) {
            // The store is the run's result: an address's earlier 114 does not stand.
            result_ = kResultSuccess;
            console_.Print("Succeeded. (Set USB Timeout: %d)\r\n", static_cast<int>(args_.usb_timeout));
        } else {
            result_ = 204;
            ResultLine();
        }
        return;
    case DispatchRow::MibTryCount:
        Called();
        if (SetSnmpTryCount(static_cast<unsigned>(args_.mib_try_count))) {
            result_ = kResultSuccess;
            console_.Print("Succeeded. (Set Mib Try Count to %d)\r\n", static_cast<int>(args_.mib_try_count));
        } else {
            result_ = 204;
            ResultLine();
        }
        return;
    case DispatchRow::SendTqz:
        if (TooLong(row, args_.send_tqz)) return;
        Warn();
        Called();
        result_ = ops_.SendTqz(args_.send_tqz, args_.check_country_code);
        break;
    case DispatchRow::SendTq3:
        if (TooLong(row, args_.send_tq3)) return;
        Warn();
        Called();
        result_ = ops_.SendTq3(args_.send_tq3, args_.check_country_code);
        break;
    case DispatchRow::SendClientCertificate:
        if (TooLong(row, args_.send_client_certificate)) return;
        Warn();
        Called();
        result_ = ops_.SendClientCertificate(args_.send_client_certificate, args_.password);
        break;
    case DispatchRow::SendCaCertificate:
        if (TooLong(row, args_.send_ca_certificate)) return;
        Warn();
        Called();
        result_ = ops_.SendCaCertificate(args_.send_ca_certificate);
        break;
    case DispatchRow::SendRpk:
        if (TooLong(row, args_.send_rpk)) return;
        Warn();
        Called();
        result_ = ops_.SendRpk(args_.send_rpk, args_.check_country_code);
        break;
    case DispatchRow::SendBin:
        if (TooLong(row, args_.send_bin)) return;
        Called();
        result_ = ops_.SendBin(args_.send_bin);
        break;
    case DispatchRow::SendCsv:
        if (TooLong(row, args_.send_csv)) return;
        Warn();
        Called();
        result_ = ops_.SendCsv(args_.send_csv, args_.convert_language);
        break;
    case DispatchRow::SendFont:
        if (TooLong(row, args_.send_font)) return;
        Warn();
        Called();
        result_ = ops_.SendFont(args_.send_font, args_.font_index, args_.font_name);
        break;
    case DispatchRow::SendMultipleFiles: {
        const ResultCode listResult = BuildSendFileList(args_.send_multiple_files, &args_.file_list);
        if (listResult != kResultSuccess) {
            result_ = listResult;
            break;
        }
        Warn();
        Called();
        result_ = ops_.SendFiles(args_.file_list, args_.check_country_code,
                                 ops_.IsUsbConnection(args_.printer, args_.ip));
        break;
    }
    case DispatchRow::Reboot:
        Called();
        result_ = ops_.Restart();
        break;
    case DispatchRow::RemoveFont:
        Warn();
        Called();
        result_ = ops_.RemoveFont(args_.remove_font);
        break;
    case DispatchRow::RemoveClientCertificate:
        if (TooLong(row, args_.remove_client_certificate)) return;
        Called();
        result_ = ops_.RemoveClientCertificate(args_.remove_client_certificate);
        break;
    case DispatchRow::RemoveCaCertificate:
        if (TooLong(row, args_.remove_ca_certificate)) return;
        Called();
        result_ = ops_.RemoveCaCertificate(args_.remove_ca_certificate);
        break;
    case DispatchRow::GetDeviceName:
        Called();
        result_ = ops_.GetDeviceName(&output_);
        break;
    case DispatchRow::GetFirmwareVersion:
        Called();
        result_ = ops_.GetFirmwareVersion(&output_);
        break;
    case DispatchRow::GetCountryCode:
        Called();
        result_ = ops_.GetCountryCode(&output_);
        break;
    case DispatchRow::GetTotalMemory:
    case DispatchRow::GetFreeMemory: {
        const bool total = row == DispatchRow::GetTotalMemory;
        uint32_t bytes = 0;
        Called();
        result_ = ops_.GetMemory(&bytes, total);
        if (result_ == kResultSuccess) {
            output_ = FormatStorageText(total ? "All Storage Space     " : "Storage Available     ", bytes);
        }
        break;
    }
    case DispatchRow::GetTotalPage:
        Called();
        result_ = ops_.GetTotalPageCount(&output_);
        break;
    case DispatchRow::GetMdmStatus:
        Called();
        result_ = ops_.GetMDMStatus(&output_);
        break;
    case DispatchRow::GetCurrentMediaInfo: {
        MediaInfo media;
        Called();
        result_ = ops_.GetMedia(&media);
        if (result_ == kResultSuccess) output_ = FormatMediaInfo(media);
        break;
    }
    case DispatchRow::GetFonts: {
        std::vector<UserFontEntry> fonts;
        Called();
        result_ = ops_.GetFonts(&fonts);
        if (result_ == kResultSuccess) {
            // The list is the answer; it takes the place of the result line.
            console_.PrintResult(kResultSuccess, FormatFontList(fonts));
            return;
        }
        break;
    }
    case DispatchRow::GetClientCertificates:
        Called();
        result_ = ops_.GetClientCertificates(&output_);
        break;
    case DispatchRow::GetCaCertificates:
        Called();
        result_ = ops_.GetCaCertificates(&output_);
        break;
    case DispatchRow::SaveRpk:
        if (TooLong(row, args_.save_rpk)) return;
        Called();
        result_ = ops_.SaveRpk(args_.save_rpk, args_.convert_language);
        break;
    case DispatchRow::ReadBuffer: {
        // The buffer holds 1024 bytes: a larger count is not handed on.
        std::vector<uint8_t> buffer(kReadBufferSize, 0);
        uint32_t count = args_.read_byte_count > 0 ? static_cast<uint32_t>(args_.read_byte_count) : 0;
        if (count > kReadBufferSize) count = kReadBufferSize;
        Called();
        result_ = ops_.ReadBuffer(buffer.data(), &count);
        if (result_ == kResultSuccess) {
            output_ = FormatReadBufferText(buffer.data(), count > kReadBufferSize ? kReadBufferSize : count);
        }
        break;
    }
    }
    ResultLine();
}

} // namespace

int RunProgram(int argc, char** argv, RunTrace* trace)
{
    if (platform::Elevation::IsProcessElevated()) {
        if (trace != nullptr) trace->elevated = true;
        return 1;
    }
    ResultCode result = kResultSuccess;
    try {
        Run run(argc, argv, trace);
        result = run.Execute();
    } catch (const std::exception&) {
        // Only running out of memory gets here: report it rather than abort.
        result = 0;
        CConsoleWriter().PrintResult(result, std::string());
    }
    if (trace != nullptr) trace->result = result;
    return ExitStatusFromResult(result);
}
