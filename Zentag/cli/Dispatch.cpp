#include "cli/Dispatch.h"

namespace {

struct RowSpec {
    DispatchRow row;
    const char* option;
    bool (*given)(const CommandArgs&);
};

// The order of this table is the order of precedence.
const RowSpec kRows[] = {
    {DispatchRow::SaveBin, "/save_bin:", [](const CommandArgs& a) { return !a.save_bin.empty(); }},
    {DispatchRow::UsbTimeout, "/usb_timeout:", [](const CommandArgs& a) { return a.usb_timeout > 0; }},
    {DispatchRow::MibTryCount, "/mib_try_count:", [](const CommandArgs& a) { return a.mib_try_count > 0; }},
    {DispatchRow::SendTqz, "/send_tqz:", [](const CommandArgs& a) { return !a.send_tqz.empty(); }},
    {DispatchRow::SendTq3, "/send_tq3:", [](const CommandArgs& a) { return !a.send_tq3.empty(); }},
    {DispatchRow::SendClientCertificate, "/send_client_certificate:",
     [](const CommandArgs& a) { return !a.send_client_certificate.empty(); }},
    {DispatchRow::SendCaCertificate, "/send_ca_certificate:",
     [](const CommandArgs& a) { return !a.send_ca_certificate.empty(); }},
    {DispatchRow::SendRpk, "/send_rpk:", [](const CommandArgs& a) { return !a.send_rpk.empty(); }},
    {DispatchRow::SendBin, "/send_bin:", [](const CommandArgs& a) { return !a.send_bin.empty(); }},
    {DispatchRow::SendCsv, "/send_csv:", [](const CommandArgs& a) { return !a.send_csv.empty(); }},
    {DispatchRow::SendFont, "/send_font:", [](const CommandArgs& a) { return !a.send_font.empty(); }},
    {DispatchRow::SendMultipleFiles, "/send_multiple_files:",
     [](const CommandArgs& a) { return !a.send_multiple_files.empty(); }},
    {DispatchRow::Reboot, "/reboot", [](const CommandArgs& a) { return a.reboot; }},
    {DispatchRow::RemoveFont, "/remove_font:", [](const CommandArgs& a) { return !a.remove_font.empty(); }},
    {DispatchRow::RemoveClientCertificate, "/remove_client_certificate:",
     [](const CommandArgs& a) { return !a.remove_client_certificate.empty(); }},
    {DispatchRow::RemoveCaCertificate, "/remove_ca_certificate:",
     [](const CommandArgs& a) { return !a.remove_ca_certificate.empty(); }},
    {DispatchRow::GetDeviceName, "/get_devicename", [](const CommandArgs& a) { return a.get_devicename; }},
    {DispatchRow::GetFirmwareVersion, "/get_firmwarever", [](const CommandArgs& a) { return a.get_firmwarever; }},
    {DispatchRow::GetCountryCode, "/get_countrycode", [](const CommandArgs& a) { return a.get_countrycode; }},
    {DispatchRow::GetTotalMemory, "/get_total_memory", [](const CommandArgs& a) { return a.get_total_memory; }},
    {DispatchRow::GetFreeMemory, "/get_free_memory", [](const CommandArgs& a) { return a.get_free_memory; }},
    {DispatchRow::GetTotalPage, "/get_totalpage", [](const CommandArgs& a) { return a.get_totalpage; }},
    {DispatchRow::GetMdmStatus, "/get_mdm_status", [](const CommandArgs& a) { return a.get_mdm_status; }},
    {DispatchRow::GetCurrentMediaInfo, "/get_current_mediainfo",
     [](const CommandArgs& a) { return a.get_current_mediainfo; }},
    {DispatchRow::GetFonts, "/get_fonts", [](const CommandArgs& a) { return a.get_fonts; }},
    {DispatchRow::GetClientCertificates, "/get_client_certificates",
     [](const CommandArgs& a) { return a.get_client_certificates; }},
    {DispatchRow::GetCaCertificates, "/get_ca_certificates",
     [](const CommandArgs& a) { return a.get_ca_certificates; }},
    {DispatchRow::SaveRpk, "/save_rpk:", [](const CommandArgs& a) { return !a.save_rpk.empty(); }},
    {DispatchRow::ReadBuffer, "/read_buffer", [](const CommandArgs& a) { return a.read_buffer; }},
};

static_assert(sizeof kRows / sizeof kRows[0] == kDispatchRowCount, "one entry per dispatch row");

} // namespace

std::optional<LocalCommand> SelectLocalCommand(const CommandArgs& args)
{
    if (!args.debug_mode.empty()) return LocalCommand::DebugSwitch;
    if (args.version) return LocalCommand::Version;
    if (args.help) return LocalCommand::Help;
    if (args.error) return LocalCommand::ErrorList;
    if (args.license) return LocalCommand::License;
    return std::nullopt;
}

std::optional<DispatchRow> SelectDispatchRow(const CommandArgs& args)
{
    for (const RowSpec& spec : kRows) {
        if (spec.given(args)) return spec.row;
    }
    return std::nullopt;
}

bool RowNeedsTarget(DispatchRow row)
{
    return row != DispatchRow::SaveBin && row != DispatchRow::UsbTimeout && row != DispatchRow::MibTryCount;
}

const char* OptionName(DispatchRow row)
{
    for (const RowSpec& spec : kRows) {
        if (spec.row == row) return spec.option;
    }
    return "";
}

const char* OptionName(LocalCommand command)
{
    switch (command) {
    case LocalCommand::DebugSwitch: return "/enable_debug";
    case LocalCommand::Version: return "/version";
    case LocalCommand::Help: return "/help";
    case LocalCommand::ErrorList: return "/error";
    case LocalCommand::License: return "/license";
    }
    return "";
}
