#pragma once
// Which printers the program serves and which operations each of them supports,
// the device check that every operation makes before it talks to the printer, and
// the index check of the removal operations.
#include <span>
#include <string>

#include "connections/IStatus.h"
#include "common/ResultTable.h"

// The operation names: the keys of the support rules, compared exactly.
namespace OperationName {
inline constexpr const char* SendBin = "SendBin";
inline constexpr const char* SendRpk = "SendRpk";
inline constexpr const char* SendTq3 = "SendTq3";
inline constexpr const char* SendTqz = "SendTqz";
inline constexpr const char* SendCsv = "SendCsv";
inline constexpr const char* SendFont = "SendFont";
inline constexpr const char* SendClientCertificate = "SendClientCertificate";
inline constexpr const char* SendCaCertificate = "SendCaCertificate";
inline constexpr const char* GetMedia = "GetMedia";
inline constexpr const char* GetDeviceName = "GetDeviceName";
inline constexpr const char* GetDeviceCode = "GetDeviceCode";
inline constexpr const char* GetFirmwareVersion = "GetFirmwareVersion";
inline constexpr const char* GetCountryCode = "GetCountryCode";
inline constexpr const char* GetMDMStatus = "GetMDMStatus";
inline constexpr const char* GetTotalPageCount = "GetTotalPageCount";
inline constexpr const char* GetFonts = "GetFonts";
inline constexpr const char* GetMemory = "GetMemory";
inline constexpr const char* GetClientCertificates = "GetClientCertificates";
inline constexpr const char* GetCaCertificates = "GetCaCertificates";
inline constexpr const char* ReadBuffer = "ReadBuffer";
inline constexpr const char* Restart = "Restart";
inline constexpr const char* RemoveFont = "RemoveFont";
inline constexpr const char* RemoveClientCertificate = "RemoveClientCertificate";
inline constexpr const char* RemoveCaCertificate = "RemoveCaCertificate";
inline constexpr const char* SaveBinRpk = "SaveBinRpk";
inline constexpr const char* SaveCsvRpk = "SaveCsvRpk";
inline constexpr const char* SaveTq3Rpk = "SaveTq3Rpk";
} // namespace OperationName

// Every name above, in that order.
std::span<const char* const> AllOperationNames();

// Group membership by exact, case-sensitive name; false for null.
bool IsFontFunction(const char* name);        // SendFont, RemoveFont, GetFonts
bool IsCertificateFunction(const char* name); // the six certificate operations
bool IsSaveFunction(const char* name);        // SaveTq3Rpk, SaveCsvRpk, SaveBinRpk

// The groups a support rule can refuse as a whole.
enum SupportGroup : unsigned {
    kFontOperations = 1u << 0,
    kCertificateOperations = 1u << 1,
    kSaveOperations = 1u << 2,
};

// One series and the model codes of it that the program serves.
struct SupportedSeries {
    char series;
    const char* models; // every model code, one character each
};

// The operations one group of models of a series does not support: whole groups
// and single names.
struct SupportRule {
    char series;
    const char* models;
    unsigned groups;           // SupportGroup bits
    const char* operations[8]; // single names, the unused entries null
};

std::span<const SupportedSeries> SupportedDevices();
std::span<const SupportRule> SupportRules();

// True when the series/model pair is in the table of supported printers.
bool IsSupportedDevice(char series, char model);

// False when the rules refuse the operation for the pair (logged with the codes and
// the name); true for every other name, and for a pair without a rule.
bool IsSupportedFunction(char series, char model, const char* name);

// The device check: the printer must be idle (else 0), readable (its status read's
// code; 303 becomes 300), a supported printer (else 105) and support the operation
// (else 117). Every failure clears the status cache. A missing status object gives
// 200. -1 on success.
ResultCode CheckStatusAndSupportedDevice(IStatus* status, const char* name);

// "*", or decimal digits whose value is at most 255. The empty text reads as 0 and
// passes (its callers refuse it themselves); a value above 255 is logged.
bool IsValidIndexText(const std::string& text);
