#include "cli/ProgramRun.h"

#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/CommandArgs.h"
#include "cli/CommandLineParser.h"
#include "cli/ProgramArguments.h"
#include "cli/SecretInput.h"
#include "cli/SendFileList.h"
#include "common/ConsoleWriter.h"
#include "common/DebugLog.h"
#include "common/NetworkUtils.h"
#include "cli/PrinterTurn.h"
#include "common/UserFilePath.h"
#include "cli/TargetConnections.h"
#include "cli/Texts.h"
#include "operations/PrinterOperations.h"
#include "platform/text/ConsoleCodePage.h"
#include "platform/devices/CupsQueues.h"
#include "platform/process/Diagnostic.h"
#include "platform/process/Elevation.h"
#include "platform/memory/SecureClear.h"
#include "platform/devices/Spooler.h"
#include "platform/process/StopSignals.h"
#include "platform/process/UiLanguage.h"

namespace {

constexpr const char* kDashes = "-------------------------------------------------";

void LogStartLines(int argc, char** argv)
{
    WriteDebugLog("%s", kDashes);
    WriteDebugLog("Start");
    WriteDebugLog("%s", kDashes);
    WriteDebugLog("Command Args count = %d", argc);
    for (int i = 0; i < argc; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "  %02d: ", i);
        std::string argument = argv != nullptr && argv[i] != nullptr ? argv[i] : "";
        const platform::ClearedOnExit argumentCleared(argument);
        WriteDebugLogLong((number + MaskSecretArgument(argument)).c_str());
    }
}

// The position of the first empty argument after the program's name (0: none).
int FirstEmptyArgument(int argc, char** argv)
{
    for (int i = 1; argv != nullptr && i < argc; ++i) {
        if (argv[i] == nullptr || *argv[i] == '\0') return i;
    }
    return 0;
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
    // A refused argument may be a mistyped password option.
    ~Run() { platform::SecureClear(badArgument_); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    ResultCode Execute();

private:
    void RunLocalCommand(LocalCommand command);
    void RunRow(DispatchRow row);
    // The lines on standard error that follow a row's result line.
    void ReportAfterResult(const DispatchEntry& entry) const;
    // For a run that failed for a file: which file, where it was looked for, and why.
    void ReportUnusableFileOfRow(const DispatchEntry& entry) const;

    // The 103 check: a path (or index text) typed with more than 259 characters
    // is not handed to the operation.
    bool TooLong(const char* option, const std::string& path);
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
    // A run stopped before it could print its result has failed, and says so: from
    // its first step on (each step that prints a result clears or replaces it).
    platform::StopSignals::SetDueLine(GetResultMessage(kResultInternalError) + "\n");
    if (!platform::UiLanguage::IsJapaneseUi()) platform::ConsoleCodePage::SwitchOutputToUtf8();
    LogStartLines(argc_, argv_);

    const bool parsed = ParseCommandLine(argc_, argv_, &args_, &badArgument_, &result_);
    if (!parsed) {
        if (!badArgument_.empty()) {
            WriteDebugLogLong(("*ERR - Unknown Argument = " + MaskSecretArgument(badArgument_)).c_str());
            if (result_ == kResultSuccess) result_ = kResultUnsupportedCommand;
            console_.PrintResult(result_, std::string());
            platform::StopSignals::ClearDueLine();
            // 0 refuses a number option's value, 118 an index; 101 an argument that is no option.
            if (result_ == kResultUnsupportedCommand)
                platform::ReportCause("not an option", MaskSecretArgument(badArgument_));
            else if (result_ == kResultInternalError)
                platform::ReportCause(MaskSecretArgument(badArgument_), "the value is not a number");
        } else if (result_ == kResultSuccess) {
            // An empty argument: the command line is refused as any argument that is
            // no option, with its line, and the user learns which one it was.
            result_ = kResultUnsupportedCommand;
            console_.PrintResult(result_, std::string());
            platform::StopSignals::ClearDueLine();
            platform::ReportCause("not an option",
                                  "argument " + std::to_string(FirstEmptyArgument(argc_, argv_)) + " is empty");
        }
        LogEndLines();
        return result_;
    }
    if (std::string refused; !ReadSecretsFromInput(args_, &refused)) {
        // Without its secret the command would only fail at the printer.
        WriteDebugLogLong(("*ERR - Unknown Argument = " + MaskSecretArgument(refused)).c_str());
        result_ = kResultInternalError;
        console_.PrintResult(result_, std::string());
        LogEndLines();
        return result_;
    }
    if (trace_ != nullptr) trace_->parsed = true;
    ops_.SetPortInstances(nullptr, nullptr, nullptr, nullptr, &console_);

    if (std::optional<LocalCommand> local = SelectLocalCommand(args_)) {
        if (trace_ != nullptr) trace_->localCommand = *local;
        RunLocalCommand(*local);
        platform::StopSignals::ClearDueLine();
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
            result_ = kResultNoPrinter;
            console_.PrintResult(result_, std::string());
        }
    }

    // What was due is out: the result line, or the lines of a target alone.
    platform::StopSignals::ClearDueLine();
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
        platform::StopSignals::SetDueLine(GetResultMessage(kResultDebugModeFailed) + "\n");
        if (SetDebugMode(args_.debug_mode) == 1) {
            result_ = IsDebugEnabled() == enable ? kResultSuccess : kResultDebugModeFailed;
        } else {
            result_ = kResultDebugModeFailed;
        }
        console_.PrintResult(result_, std::string());
        platform::StopSignals::ClearDueLine();
        break;
    }
    case LocalCommand::Version: {
        std::string name, version;
        GetVersionStrings(&name, &version);
        console_.Print("%s\n%s\n", name.c_str(), version.c_str());
        break;
    }
    case LocalCommand::Help:
        console_.Print("%s", GetUsageText(argc_ > 0 && argv_ != nullptr ? argv_[0] : nullptr).c_str());
        break;
    case LocalCommand::ErrorList:
        console_.Print("%s", FormatErrorList().c_str());
        break;
    case LocalCommand::License:
        PrintWideText(LoadOpenSourceNotice());
        break;
    }
}

bool Run::TooLong(const char* option, const std::string& path)
{
    // A bare name typed for a file is checked as typed: the program folder put in
    // front of it may be of any length.
    const auto typed = args_.typed_lengths.find(option);
    const std::size_t length = typed != args_.typed_lengths.end() ? typed->second : path.size();
    if (length <= kMaxPathLength) return false;
    result_ = kResultPathTooLong;
    ResultLine();
    return true;
}

void Run::RunRow(DispatchRow row)
{
    const DispatchEntry& entry = DispatchEntryOf(row);
    if (entry.needsTarget && args_.printer.empty() && args_.ip.empty()) {
        result_ = kResultNoPrinter;
        ResultLine();
        return;
    }
    if (entry.path != nullptr && TooLong(entry.option, args_.*entry.path)) return;
    if (entry.prepare != nullptr) {
        if (const ResultCode prepared = entry.prepare(args_); prepared != kResultSuccess) {
            result_ = prepared;
            ResultLine();
            ReportAfterResult(entry);
            return;
        }
    }
    // A run stopped from here on (waiting for its turn, too) has failed, and says so.
    platform::StopSignals::SetDueLine(GetResultMessage(0) + "\n");
    // Held to the end of the row's printer work.
    PrinterTurn turn;
    if (PrinterTurn::Needed(row)) {
        if (const std::string address = PrinterTurn::AddressOf(args_); !address.empty() && !turn.Take(address)) {
            result_ = kResultPrinterInfoFailed;
            platform::StopSignals::SetDueLine(GetResultMessage(result_) + "\n");
            ResultLine();
            platform::StopSignals::ClearDueLine();
            return;
        }
    }
    if (entry.warns) Warn();
    Called();
    RowContext context{args_, ops_, console_, output_};
    const RowOutcome outcome = entry.call(context);
    result_ = outcome.result;
    if (!outcome.answered) {
        platform::StopSignals::SetDueLine(GetResultMessage(result_) + "\n");
        ResultLine();
    }
    platform::StopSignals::ClearDueLine();
    ReportAfterResult(entry);
}

void Run::ReportUnusableFileOfRow(const DispatchEntry& entry) const
{
    std::vector<std::string> files;
    if (entry.path != nullptr) {
        files.push_back(args_.*entry.path);
    } else if (entry.row == DispatchRow::SendMultipleFiles) {
        // The list file first, then the files in the order they were checked.
        files.push_back(SendFileListPath(args_.send_multiple_files));
        files.insert(files.end(), args_.file_list.begin(), args_.file_list.end());
    }
    for (const std::string& file : files) {
        const auto tried = args_.tried_paths.find(file);
        if (ReportUnusableFile(file, tried != args_.tried_paths.end() ? tried->second : std::vector<std::string>{}))
            return;
    }
}

void Run::ReportAfterResult(const DispatchEntry& entry) const
{
    // Where a file saved for the user went.
    if (!ops_.SavedFilePath().empty()) platform::ReportCause("saved", ops_.SavedFilePath());
    if (result_ == kResultSuccess) return;
    if (result_ == kResultFileNotFound || result_ == kResultFileNotOpened) ReportUnusableFileOfRow(entry);
    platform::PrinterInfo queue;
    if (entry.needsTarget && !args_.printer.empty() && !platform::Spooler::GetPrinter(args_.printer, queue)) {
        // A CUPS server that could not be asked may well hold the queue.
        const std::string unasked = platform::CupsServerUnasked();
        platform::ReportCause("print queue \"" + args_.printer + "\"",
                              unasked.empty() ? "not installed" : "not in the registry file, and " + unasked);
    }
}

} // namespace

int RunProgram(int argc, char** argv, RunTrace* trace)
{
    ProgramArguments arguments(argc, argv);
    return RunProgram(arguments, trace);
}

int RunProgram(ProgramArguments& arguments, RunTrace* trace)
{
    if (platform::Elevation::IsProcessElevated()) {
        if (trace != nullptr) trace->elevated = true;
        // Root rights raised from a user account would leave root-owned files in the
        // user's folders; the program needs none of them.
        platform::ReportCause("refused to run with root rights raised by sudo, pkexec or doas",
                              "run Zentag as your own user (a USB printer needs membership of the lp group)");
        return 1;
    }
    ResultCode result = kResultSuccess;
    try {
        Run run(arguments.Count(), arguments.Values(), trace);
        result = run.Execute();
    } catch (const std::exception&) {
        // Only running out of memory gets here: report it rather than abort.
        result = kResultInternalError;
        CConsoleWriter().PrintResult(result, std::string());
    }
    // A text stream ends with a line end, whatever the run printed last.
    CConsoleWriter().EndOpenLine();
    // What went wrong on the way to a failure, from the system or the libraries.
    if (result != kResultSuccess) platform::ReportNotedCauses();
    if (trace != nullptr) trace->result = result;
    int error = 0;
    if (StandardOutputFailed(&error)) {
        // What the run printed was lost: a run whose answer nobody got did not succeed.
        platform::ReportCause("writing to standard output", platform::SystemErrorText(error));
        return result == kResultSuccess ? 1 : ExitStatusFromResult(result);
    }
    return ExitStatusFromResult(result);
}
