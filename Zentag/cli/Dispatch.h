#pragma once
// Which command of a run wins, and what each dispatch row does. A run carries out
// exactly one command: the first local command given, else the first dispatch row
// given, in fixed precedence.
#include <optional>
#include <string>

#include "cli/CommandArgs.h"
#include "common/ResultTable.h"

class CConsoleWriter;
class CPrinterOperations;

// Carried out without a printer, before any target is looked at.
enum class LocalCommand {
    DebugSwitch, // /enable_debug, /disable_debug
    Version,
    Help,
    ErrorList, // /error
    License,
};

// In order of precedence. The first three need no target; every later row needs one.
enum class DispatchRow {
    SaveBin,
    UsbTimeout,
    MibTryCount,
    SendTqz,
    SendTq3,
    SendClientCertificate,
    SendCaCertificate,
    SendRpk,
    SendBin,
    SendCsv,
    SendFont,
    SendMultipleFiles,
    Reboot,
    RemoveFont,
    RemoveClientCertificate,
    RemoveCaCertificate,
    GetDeviceName,
    GetFirmwareVersion,
    GetCountryCode,
    GetTotalMemory,
    GetFreeMemory,
    GetTotalPage,
    GetMdmStatus,
    GetCurrentMediaInfo,
    GetFonts,
    GetClientCertificates,
    GetCaCertificates,
    SaveRpk,
    ReadBuffer,
};

inline constexpr int kDispatchRowCount = 29;

// What a row's call works with.
struct RowContext {
    CommandArgs& args;
    CPrinterOperations& ops;
    CConsoleWriter& console;
    std::string& output; // the answer text that the result line carries
};

// How a row's call ended: its result, and whether it printed its answer itself
// (then no result line follows).
struct RowOutcome {
    ResultCode result = kResultSuccess;
    bool answered = false;
};

// One dispatch row: when it is given, the checks before its call and the call.
// The run carries them out in this order: the target check, the length check of
// `path`, `prepare`, the warning line, `call`, the result line.
struct DispatchEntry {
    DispatchRow row;
    const char* option; // as typed ("/send_rpk:"), the key of the typed length
    bool (*given)(const CommandArgs& args);
    bool needsTarget;
    // The path (or index text) whose typed length is checked; null for none.
    std::string CommandArgs::*path;
    // Builds what the call needs from the arguments; its failure is the run's
    // result. Null for none.
    ResultCode (*prepare)(CommandArgs& args);
    bool warns; // the warning line before the call: the commands that write into the printer
    RowOutcome (*call)(RowContext& context);
};

std::optional<LocalCommand> SelectLocalCommand(const CommandArgs& args);
std::optional<DispatchRow> SelectDispatchRow(const CommandArgs& args);

const DispatchEntry& DispatchEntryOf(DispatchRow row);

// False for the rows that come before the target check.
bool RowNeedsTarget(DispatchRow row);
