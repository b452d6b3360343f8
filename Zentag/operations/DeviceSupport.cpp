/*
 * Decides from fixed tables whether a printer, and an operation on it, may be used. kSupported
 * lists the model codes served in each series. kRules lists, for groups of models, the whole
 * operation groups (font, certificate, save) and the single names they refuse.
 * CheckStatusAndSupportedDevice reads the idle state and the series and model codes through
 * IStatus, then applies IsSupportedDevice and IsSupportedFunction in that order, dropping the
 * status cache on any failure. IsValidIndexText checks the index text that the removal operations
 * take.
 */
#include "operations/DeviceSupport.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "connections/PrinterState.h"
#include "common/DebugLog.h"
#include "platform/process/Diagnostic.h"

namespace {

namespace N = OperationName;

constexpr std::array<const char*, 27> kAllNames = {
    N::SendBin,
    N::SendRpk,
    N::SendTq3,
    N::SendTqz,
    N::SendCsv,
    N::SendFont,
    N::SendClientCertificate,
    N::SendCaCertificate,
    N::GetMedia,
    N::GetDeviceName,
    N::GetDeviceCode,
    N::GetFirmwareVersion,
    N::GetCountryCode,
    N::GetMDMStatus,
    N::GetTotalPageCount,
    N::GetFonts,
    N::GetMemory,
    N::GetClientCertificates,
    N::GetCaCertificates,
    N::ReadBuffer,
    N::Restart,
    N::RemoveFont,
    N::RemoveClientCertificate,
    N::RemoveCaCertificate,
    N::SaveBinRpk,
    N::SaveCsvRpk,
    N::SaveTq3Rpk,
};

// IsSupportedDevice looks only at the first entry for a series, and each series appears once here.
constexpr std::array<SupportedSeries, 5> kSupported = {{
    {'4', "89ACDE"},
    {'5', "356789ABCDEFGHTUVWXYZabcdefghijkmnopqr"},
    {'6', "CDEFG"},
    {'7', "CDEFGHIJ"},
    {'D', "234567"},
}};

constexpr unsigned kFont = kFontOperations;
constexpr unsigned kCert = kCertificateOperations;
constexpr unsigned kSave = kSaveOperations;

// Only the first rule whose series matches and whose model string holds the model is applied; in
// this table no model code sits in two rules of the same series. For example, series '7', model
// 'C' with GetTotalPageCount hits {'7', "C", ...} and is refused by name. Series '5', model 'E'
// with SendFont hits a rule that has no groups and names only GetCountryCode, so it passes.
constexpr std::array<SupportRule, 18> kRules = {{
    {'4',
     "8",
     kFont | kCert | kSave,
     {N::SendBin, N::SendRpk, N::SendTq3, N::SendTqz, N::SendCsv, N::GetCountryCode, N::GetMDMStatus, N::GetMemory}},
    {'4', "9A", kFont | kCert, {N::GetCountryCode, N::GetMDMStatus}},
    {'4', "C", kFont | kCert | kSave, {N::GetCountryCode, N::GetMDMStatus, N::GetMemory}},
    {'4', "DE", kFont, {N::GetCountryCode, N::GetMDMStatus}},
    {'5', "3", kFont | kCert | kSave, {N::GetCountryCode, N::GetMDMStatus, N::GetMemory}},
    {'5', "56", kFont | kCert, {N::GetCountryCode, N::GetMDMStatus, N::GetMemory, N::GetTotalPageCount}},
    {'5', "79CTUjk", kCert, {}},
    {'5', "D", kCert | kSave, {N::GetCountryCode, N::GetMDMStatus}},
    {'5', "EFGH", 0, {N::GetCountryCode}},
    {'5', "8ABVWXYZabcdefghimnopqr", 0, {}},
    {'6', "CDEF", kCert, {}},
    {'6', "G", 0, {}},
    {'7', "C", kCert, {N::GetTotalPageCount}},
    {'7', "D", 0, {N::GetTotalPageCount}},
    {'7', "EI", kCert, {}},
    {'7', "FGHJ", 0, {}},
    {'D', "236", kCert, {}},
    {'D', "457", 0, {N::GetMDMStatus}},
}};

bool Equals(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

bool InModels(const char* models, char model)
{
    // A 0 byte is never a model code (strchr would find the terminator).
    return model != '\0' && models != nullptr && std::strchr(models, model) != nullptr;
}

unsigned Code(char c) { return static_cast<unsigned char>(c); }

} // namespace

std::span<const char* const> AllOperationNames() { return kAllNames; }
std::span<const SupportedSeries> SupportedDevices() { return kSupported; }
std::span<const SupportRule> SupportRules() { return kRules; }

bool IsFontFunction(const char* name)
{
    return Equals(name, N::SendFont) || Equals(name, N::RemoveFont) || Equals(name, N::GetFonts);
}

bool IsCertificateFunction(const char* name)
{
    for (const char* n : {N::SendClientCertificate, N::SendCaCertificate, N::GetClientCertificates,
                          N::GetCaCertificates, N::RemoveClientCertificate, N::RemoveCaCertificate}) {
        if (Equals(name, n)) return true;
    }
    return false;
}

bool IsSaveFunction(const char* name)
{
    return Equals(name, N::SaveTq3Rpk) || Equals(name, N::SaveCsvRpk) || Equals(name, N::SaveBinRpk);
}

bool IsSupportedDevice(char series, char model)
{
    for (const SupportedSeries& s : kSupported) {
        if (s.series == series) return InModels(s.models, model);
    }
    return false;
}

bool IsSupportedFunction(char series, char model, const char* name)
{
    for (const SupportRule& rule : kRules) {
        if (rule.series != series || !InModels(rule.models, model)) continue;
        bool refused = ((rule.groups & kFontOperations) != 0 && IsFontFunction(name)) ||
                       ((rule.groups & kCertificateOperations) != 0 && IsCertificateFunction(name)) ||
                       ((rule.groups & kSaveOperations) != 0 && IsSaveFunction(name));
        // Unused operation slots are null, and Equals answers false for null, so those slots never
        // refuse anything.
        for (const char* op : rule.operations) refused = refused || Equals(op, name);
        if (!refused) return true;
        WriteDebugLog("   Series Code = %x, Model Code = %x,", Code(series), Code(model));
        WriteDebugLog("   %s - Considered as Unsupported Function.", name);
        return false;
    }
    // Every supported pair has a rule above, so this line is reached only for a pair without one,
    // such as an unsupported printer.
    return true;
}

ResultCode CheckStatusAndSupportedDevice(IStatus* status, const char* name)
{
    // A null name becomes "" so the log lines have text. Since "" matches no operation name, the
    // function check lets it through.
    if (name == nullptr) name = "";
    WriteDebugLog("   CheckStatusAndSupportedDevice Start - %s", name);
    if (status == nullptr) {
        WriteDebugLog("*ERR - SetPortInstances is not called.");
        WriteDebugLog("   CheckStatusAndSupportedDevice End");
        return kResultPortNotOpened;
    }

    ResultCode result = kResultSuccess;
    int32_t state = 0;
    char series = 0;
    char model = 0;
    // The checks run in a fixed order and the first failure decides the result: the status read,
    // the idle state, the series and model read, the printer table, and then the operation rules.
    if (const ResultCode r = status->QueryStatus(&state); r != kResultSuccess) {
        WriteDebugLog("   Failed to QueryStatus %x", static_cast<unsigned>(r));
        // The send-failed MIB try-count code is reported as the printer-info failure; every other
        // failed read is passed on unchanged.
        result = r == kResultSendFailedMibTryCount ? kResultPrinterInfoFailed : r;
    } else if (state != 0) {
        WriteDebugLog("   Printer status is not Idle. %x", static_cast<unsigned>(state));
        platform::NoteCause("the printer is not idle", PrinterState::Describe(state));
        result = kResultInternalError;
    } else if (const ResultCode q = status->QuerySeriesAndModelCode(&series, &model); q != kResultSuccess) {
        WriteDebugLog("*ERR - Failed to QuerySeriesAndModelCode. %x", static_cast<unsigned>(q));
        result = q;
    } else if (!IsSupportedDevice(series, model)) {
        WriteDebugLog("   Series Code = %x, Model Code = %x,", Code(series), Code(model));
        WriteDebugLog("   %s - Considered as Unsupported Device.", name);
        result = kResultPrinterNotSupported;
    } else if (!IsSupportedFunction(series, model, name)) {
        result = kResultModelNotSupported;
    }

    if (result == kResultSuccess) {
        WriteDebugLog("   Succeeded.");
    } else {
        // Every failure, including an unsupported device or function, drops the status cache; a
        // success keeps it.
        status->ClearStatusCache();
    }
    WriteDebugLog("   CheckStatusAndSupportedDevice End");
    return result;
}

// Accumulation stops once the value passes INT32_MAX, so the 64-bit value cannot overflow, but the
// remaining characters are still checked for digits. For example, "0300" gives 300 and fails.
// "99999999999" is marked too large after ten digits and is logged as INT32_MAX. The empty text
// runs the loop zero times and passes as 0.
bool IsValidIndexText(const std::string& text)
{
    if (text == "*") return true;
    int64_t value = 0;
    bool tooLarge = false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        if (!tooLarge) {
            value = value * 10 + (c - '0');
            tooLarge = value > INT32_MAX;
        }
    }
    if (!tooLarge && value <= 255) return true;
    WriteDebugLog("*ERR - The index %d >%d or <0.", tooLarge ? INT32_MAX : static_cast<int>(value), 255);
    return false;
}
