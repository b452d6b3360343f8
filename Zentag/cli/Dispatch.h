#pragma once
// Which command of a run wins. A run carries out exactly one command: the first
// local command given, else the first dispatch row given, in fixed precedence.
#include <optional>

#include "cli/CommandArgs.h"

// Carried out without a printer, before any target is looked at.
enum class LocalCommand {
    DebugSwitch,  // /enable_debug, /disable_debug
    Version,
    Help,
    ErrorList,    // /error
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

std::optional<LocalCommand> SelectLocalCommand(const CommandArgs& args);
std::optional<DispatchRow> SelectDispatchRow(const CommandArgs& args);

// False for the rows that come before the target check.
bool RowNeedsTarget(DispatchRow row);

// The option of a row or local command, for messages ("/send_rpk:").
const char* OptionName(DispatchRow row);
const char* OptionName(LocalCommand command);
