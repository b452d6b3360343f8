#pragma once
// The program's result codes and their texts. -1 is success; every other code the
// program reports is a row of the table. The exit status is derived from the code.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using ResultCode = int32_t;

// Every code of the table by name; the rows below give their texts.
inline constexpr ResultCode kResultSuccess = -1;
inline constexpr ResultCode kResultInternalError = 0;
inline constexpr ResultCode kResultUnsupportedCommand = 101;
inline constexpr ResultCode kResultPathTooLong = 103;
inline constexpr ResultCode kResultNoPrinter = 104;
inline constexpr ResultCode kResultPrinterNotSupported = 105;
inline constexpr ResultCode kResultExtensionNotSupported = 106;
inline constexpr ResultCode kResultInterfaceNotSupported = 107;
inline constexpr ResultCode kResultFileNotFound = 108;
inline constexpr ResultCode kResultFileNotOpened = 109;
inline constexpr ResultCode kResultBadFileHeader = 110;
inline constexpr ResultCode kResultModelMismatch = 111;
inline constexpr ResultCode kResultCountryMismatch = 112;
inline constexpr ResultCode kResultRivletMissing = 113;
inline constexpr ResultCode kResultSnmpLibraryMissing = 114;
inline constexpr ResultCode kResultConverterMissing = 115;
inline constexpr ResultCode kResultUnzipMissing = 116;
inline constexpr ResultCode kResultModelNotSupported = 117;
inline constexpr ResultCode kResultBadIndex = 118;
inline constexpr ResultCode kResultPortNotOpened = 200;
inline constexpr ResultCode kResultUnzipFailed = 201;
inline constexpr ResultCode kResultPrinterBusy = 202;
inline constexpr ResultCode kResultDebugModeFailed = 203;
inline constexpr ResultCode kResultSettingFileFailed = 204;
inline constexpr ResultCode kResultBinConversionFailed = 205;
inline constexpr ResultCode kResultRpkConversionFailed = 206;
inline constexpr ResultCode kResultPrinterInfoFailed = 300;
inline constexpr ResultCode kResultSendFailed = 301;
inline constexpr ResultCode kResultSendFailedUsbTimeout = 302;
inline constexpr ResultCode kResultSendFailedMibTryCount = 303;
inline constexpr ResultCode kResultVerifyFailed = 304;
inline constexpr ResultCode kResultVerifyFailedUsbTimeout = 305;
inline constexpr ResultCode kResultVerifyFailedMibTryCount = 306;
inline constexpr ResultCode kResultItemNotFound = 307;
inline constexpr ResultCode kResultPasswordNeeded = 308;
inline constexpr ResultCode kResultInitialPasswordNotChanged = 309;
inline constexpr ResultCode kResultSecureTransferNotSupported = 310;
inline constexpr ResultCode kResultFirmwareUpdateNeeded = 311;

// Longest file path or queue name the commands accept (longer gives 103).
inline constexpr std::size_t kMaxPathLength = 259;

struct ResultRow {
    ResultCode code;
    std::string text;
};

// The 38 rows in table order, success first. Built before main runs, read-only after.
const std::vector<ResultRow>& ResultTable();

// "Succeeded." for -1, "%04d\t<text>" for any other code of the table, "" otherwise.
std::string GetResultMessage(ResultCode code);

// A shell reads 0 as success: -1 exits 0, result 0 exits 1, every other code exits
// with its low 8 bits (the printed line keeps the full code).
int ExitStatusFromResult(ResultCode code);

// "*** SDK Error Code ***\n", then "%04d <text>\n" for every row but success.
std::string FormatErrorList();
