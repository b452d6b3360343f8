/*
 * Chooses and runs the one command that a parsed CommandArgs asks for. kRows holds one
 * DispatchEntry per DispatchRow, in enum order. Each entry gives the option text, a test of
 * whether the option was given, whether a target is needed, the path field or list builder the
 * entry carries, whether it warns, and the handler. SelectLocalCommand covers the commands that
 * need no printer, and SelectDispatchRow takes the first given row. Handlers either leave their
 * answer in c.output with a code, or print it themselves and return true in the outcome's second
 * member.
 */
#include "cli/Dispatch.h"

#include <cstdint>
#include <vector>

#include "answers/CommandOutput.h"
#include "answers/FontListText.h"
#include "answers/ResultFormatting.h"
#include "cli/SendFileList.h"
#include "common/ConsoleWriter.h"
#include "common/MediaInfo.h"
#include "common/Settings.h"
#include "common/StringUtils.h"
#include "operations/PrinterOperations.h"

namespace {

// The fixed size of the read-buffer answer. The requested count is capped to it before the read
// and again after it.
constexpr uint32_t kReadBufferSize = 1024;

// The usual outcome: a code with the second member false, used by every handler that leaves its
// answer in c.output or gives none.
RowOutcome Result(ResultCode result) { return {result, false}; }

// An answer that is the printer's own text is shown with its control characters
// escaped: a printer must not drive the terminal or forge a line.
RowOutcome PrinterText(RowContext& c, ResultCode result)
{
    // This escapes whatever the operation left in output, even when the result is a failure.
    c.output = EscapeControlCharacters(c.output);
    return Result(result);
}

RowOutcome SaveBin(RowContext& c)
{
    // An unset index (-1) means the first font, 0. The parser only stores non-negative values, so
    // the unsigned cast never sees a negative.
    if (c.args.font_index == -1) c.args.font_index = 0;
    return Result(c.ops.SaveBin(c.args.save_bin, static_cast<unsigned>(c.args.font_index), c.args.font_name));
}

// A stored setting is the run's result: an address's earlier 114 does not stand.
RowOutcome UsbTimeout(RowContext& c)
{
    // This row runs only for a positive timeout, which the parser clamped to 2000 through 20000
    // ms. A failed store returns the settings-file code and prints nothing.
    if (!SetUsbTimeout(static_cast<unsigned>(c.args.usb_timeout))) return Result(kResultSettingFileFailed);
    c.console.Print("%s", FormatUsbTimeoutStored(static_cast<int>(c.args.usb_timeout)).c_str());
    // The confirmation is printed here, so c.output is left untouched and the outcome carries
    // true.
    return {kResultSuccess, true};
}

RowOutcome MibTryCount(RowContext& c)
{
    // This row runs only for a positive count, which the parser clamped to 2 through 30. A failed
    // store prints nothing.
    if (!SetSnmpTryCount(static_cast<unsigned>(c.args.mib_try_count))) return Result(kResultSettingFileFailed);
    c.console.Print("%s", FormatTryCountStored(static_cast<int>(c.args.mib_try_count)).c_str());
    return {kResultSuccess, true};
}

// total selects both the query and the label: true asks for all storage, false for the space still
// free.
RowOutcome Memory(RowContext& c, bool total)
{
    uint32_t bytes = 0;
    const ResultCode result = c.ops.GetMemory(&bytes, total);
    if (result == kResultSuccess) {
        // Both labels are 22 characters, so the numbers of the two answers start in the same
        // column.
        c.output = FormatStorageText(total ? "All Storage Space     " : "Storage Available     ", bytes);
    }
    return Result(result);
}

RowOutcome CurrentMediaInfo(RowContext& c)
{
    MediaInfo media;
    // On failure output stays as it was and only the code is returned.
    const ResultCode result = c.ops.GetMedia(&media);
    if (result == kResultSuccess) c.output = FormatMediaInfo(media);
    return Result(result);
}

RowOutcome Fonts(RowContext& c)
{
    std::vector<UserFontEntry> fonts;
    const ResultCode result = c.ops.GetFonts(&fonts);
    // A failed query returns before anything is printed, so the empty-list text appears only on
    // success.
    if (result != kResultSuccess) return Result(result);
    // The list is the answer; it takes the place of the result line.
    c.console.PrintResult(kResultSuccess, FormatFontList(fonts));
    return {kResultSuccess, true};
}

RowOutcome ReadBuffer(RowContext& c)
{
    // The buffer holds 1024 bytes: a larger count is not handed on.
    std::vector<uint8_t> buffer(kReadBufferSize, 0);
    // A count of zero or less becomes 0. A parsed zero never gets here, because the parser then
    // keeps the default of 1024.
    uint32_t count = c.args.read_byte_count > 0 ? static_cast<uint32_t>(c.args.read_byte_count) : 0;
    // For example, /read_byte_count:5000 is cut to 1024 before the call.
    if (count > kReadBufferSize) count = kReadBufferSize;
    const ResultCode result = c.ops.ReadBuffer(buffer.data(), &count);
    if (result == kResultSuccess) {
        // The count the read hands back is capped again, so the formatter reads only within the
        // 1024-byte buffer.
        c.output = FormatReadBufferText(buffer.data(), count > kReadBufferSize ? kReadBufferSize : count);
    }
    return Result(result);
}

using A = CommandArgs;
using C = RowContext;
// Named flags for the two boolean columns, so each row reads kTarget or !kTarget instead of a bare
// true or false.
constexpr bool kWarns = true;
constexpr bool kTarget = true;

// The order of this table is the order of precedence (and of DispatchRow).
constexpr DispatchEntry kRows[] = {
    {DispatchRow::SaveBin, "/save_bin:", [](const A& a) { return !a.save_bin.empty(); }, !kTarget, &A::save_bin,
     nullptr, !kWarns, SaveBin},
    {DispatchRow::UsbTimeout, "/usb_timeout:", [](const A& a) { return a.usb_timeout > 0; }, !kTarget, nullptr, nullptr,
     !kWarns, UsbTimeout},
    {DispatchRow::MibTryCount, "/mib_try_count:", [](const A& a) { return a.mib_try_count > 0; }, !kTarget, nullptr,
     nullptr, !kWarns, MibTryCount},
    {DispatchRow::SendTqz, "/send_tqz:", [](const A& a) { return !a.send_tqz.empty(); }, kTarget, &A::send_tqz, nullptr,
     kWarns, [](C& c) { return Result(c.ops.SendTqz(c.args.send_tqz, c.args.check_country_code)); }},
    {DispatchRow::SendTq3, "/send_tq3:", [](const A& a) { return !a.send_tq3.empty(); }, kTarget, &A::send_tq3, nullptr,
     kWarns, [](C& c) { return Result(c.ops.SendTq3(c.args.send_tq3, c.args.check_country_code)); }},
    {DispatchRow::SendClientCertificate, "/send_client_certificate:",
     [](const A& a) { return !a.send_client_certificate.empty(); }, kTarget, &A::send_client_certificate, nullptr,
     kWarns, [](C& c) { return Result(c.ops.SendClientCertificate(c.args.send_client_certificate, c.args.password)); }},
    {DispatchRow::SendCaCertificate, "/send_ca_certificate:", [](const A& a) { return !a.send_ca_certificate.empty(); },
     kTarget, &A::send_ca_certificate, nullptr, kWarns,
     [](C& c) { return Result(c.ops.SendCaCertificate(c.args.send_ca_certificate)); }},
    {DispatchRow::SendRpk, "/send_rpk:", [](const A& a) { return !a.send_rpk.empty(); }, kTarget, &A::send_rpk, nullptr,
     kWarns, [](C& c) { return Result(c.ops.SendRpk(c.args.send_rpk, c.args.check_country_code)); }},
    {DispatchRow::SendBin, "/send_bin:", [](const A& a) { return !a.send_bin.empty(); }, kTarget, &A::send_bin, nullptr,
     !kWarns, [](C& c) { return Result(c.ops.SendBin(c.args.send_bin)); }},
    {DispatchRow::SendCsv, "/send_csv:", [](const A& a) { return !a.send_csv.empty(); }, kTarget, &A::send_csv, nullptr,
     kWarns, [](C& c) { return Result(c.ops.SendCsv(c.args.send_csv, c.args.convert_language)); }},
    {DispatchRow::SendFont, "/send_font:", [](const A& a) { return !a.send_font.empty(); }, kTarget, &A::send_font,
     nullptr, kWarns,
     [](C& c) { return Result(c.ops.SendFont(c.args.send_font, c.args.font_index, c.args.font_name)); }},
    // The list's own checks (each file's length among them) come before the warning.
    {DispatchRow::SendMultipleFiles, "/send_multiple_files:", [](const A& a) { return !a.send_multiple_files.empty(); },
     kTarget, nullptr, [](A& a) { return BuildSendFileList(a.send_multiple_files, &a.file_list, &a.tried_paths); },
     kWarns,
     [](C& c) {
         // Whether the connection is USB is decided from the printer name and address and passed
         // along with the file list.
         return Result(c.ops.SendFiles(c.args.file_list, c.args.check_country_code,
                                       c.ops.IsUsbConnection(c.args.printer, c.args.ip)));
     }},
    {DispatchRow::Reboot, "/reboot", [](const A& a) { return a.reboot; }, kTarget, nullptr, nullptr, !kWarns,
     [](C& c) { return Result(c.ops.Restart()); }},
    {DispatchRow::RemoveFont, "/remove_font:", [](const A& a) { return !a.remove_font.empty(); }, kTarget, nullptr,
     nullptr, kWarns, [](C& c) { return Result(c.ops.RemoveFont(c.args.remove_font)); }},
    {DispatchRow::RemoveClientCertificate, "/remove_client_certificate:",
     [](const A& a) { return !a.remove_client_certificate.empty(); }, kTarget, &A::remove_client_certificate, nullptr,
     !kWarns, [](C& c) { return Result(c.ops.RemoveClientCertificate(c.args.remove_client_certificate)); }},
    {DispatchRow::RemoveCaCertificate, "/remove_ca_certificate:",
     [](const A& a) { return !a.remove_ca_certificate.empty(); }, kTarget, &A::remove_ca_certificate, nullptr, !kWarns,
     [](C& c) { return Result(c.ops.RemoveCaCertificate(c.args.remove_ca_certificate)); }},
    {DispatchRow::GetDeviceName, "/get_devicename", [](const A& a) { return a.get_devicename; }, kTarget, nullptr,
     nullptr, !kWarns, [](C& c) { return PrinterText(c, c.ops.GetDeviceName(&c.output)); }},
    {DispatchRow::GetFirmwareVersion, "/get_firmwarever", [](const A& a) { return a.get_firmwarever; }, kTarget,
     nullptr, nullptr, !kWarns, [](C& c) { return PrinterText(c, c.ops.GetFirmwareVersion(&c.output)); }},
    {DispatchRow::GetCountryCode, "/get_countrycode", [](const A& a) { return a.get_countrycode; }, kTarget, nullptr,
     nullptr, !kWarns, [](C& c) { return PrinterText(c, c.ops.GetCountryCode(&c.output)); }},
    {DispatchRow::GetTotalMemory, "/get_total_memory", [](const A& a) { return a.get_total_memory; }, kTarget, nullptr,
     nullptr, !kWarns, [](C& c) { return Memory(c, true); }},
    {DispatchRow::GetFreeMemory, "/get_free_memory", [](const A& a) { return a.get_free_memory; }, kTarget, nullptr,
     nullptr, !kWarns, [](C& c) { return Memory(c, false); }},
    {DispatchRow::GetTotalPage, "/get_totalpage", [](const A& a) { return a.get_totalpage; }, kTarget, nullptr, nullptr,
     !kWarns, [](C& c) { return PrinterText(c, c.ops.GetTotalPageCount(&c.output)); }},
    {DispatchRow::GetMdmStatus, "/get_mdm_status", [](const A& a) { return a.get_mdm_status; }, kTarget, nullptr,
     nullptr, !kWarns, [](C& c) { return Result(c.ops.GetMDMStatus(&c.output)); }},
    {DispatchRow::GetCurrentMediaInfo, "/get_current_mediainfo", [](const A& a) { return a.get_current_mediainfo; },
     kTarget, nullptr, nullptr, !kWarns, CurrentMediaInfo},
    {DispatchRow::GetFonts, "/get_fonts", [](const A& a) { return a.get_fonts; }, kTarget, nullptr, nullptr, !kWarns,
     Fonts},
    {DispatchRow::GetClientCertificates, "/get_client_certificates",
     [](const A& a) { return a.get_client_certificates; }, kTarget, nullptr, nullptr, !kWarns,
     [](C& c) { return Result(c.ops.GetClientCertificates(&c.output)); }},
    {DispatchRow::GetCaCertificates, "/get_ca_certificates", [](const A& a) { return a.get_ca_certificates; }, kTarget,
     nullptr, nullptr, !kWarns, [](C& c) { return Result(c.ops.GetCaCertificates(&c.output)); }},
    {DispatchRow::SaveRpk, "/save_rpk:", [](const A& a) { return !a.save_rpk.empty(); }, kTarget, &A::save_rpk, nullptr,
     !kWarns, [](C& c) { return Result(c.ops.SaveRpk(c.args.save_rpk, c.args.convert_language)); }},
    {DispatchRow::ReadBuffer, "/read_buffer", [](const A& a) { return a.read_buffer; }, kTarget, nullptr, nullptr,
     !kWarns, ReadBuffer},
};

// The size check and the order check together ensure that indexing by enum value in
// DispatchEntryOf lands on the matching entry.
static_assert(sizeof kRows / sizeof kRows[0] == kDispatchRowCount, "one entry per dispatch row");

// This runs at compile time: each entry's row must equal its position, so a reordered entry stops
// the build.
constexpr bool InRowOrder()
{
    for (int i = 0; i < kDispatchRowCount; ++i) {
        if (static_cast<int>(kRows[i].row) != i) return false;
    }
    return true;
}
static_assert(InRowOrder(), "the entries follow DispatchRow");

} // namespace

// The tests run in a fixed order, so with both /enable_debug and /help the debug switch wins.
// Nothing is returned when no local command was asked for.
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
    // The first entry whose test holds wins. With /save_bin: and /get_fonts both given, only
    // SaveBin runs. A row's test is all that selects it; other options given at the same time are
    // ignored here.
    for (const DispatchEntry& entry : kRows) {
        if (entry.given(args)) return entry.row;
    }
    return std::nullopt;
}

// Indexes the table by the enum's value, which the two static checks tie to the entry order.
const DispatchEntry& DispatchEntryOf(DispatchRow row) { return kRows[static_cast<int>(row)]; }

// Reads the entry's needsTarget column. SaveBin, UsbTimeout and MibTryCount are the only rows that
// run without a target.
bool RowNeedsTarget(DispatchRow row) { return DispatchEntryOf(row).needsTarget; }
