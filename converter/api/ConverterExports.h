#pragma once
// The exported functions of a converter build (ConvertDlls/qtrnMMSS.so). The library
// defines them; the console program binds them by name with dlsym, using the
// pointer types below.
//
// Narrow forms take UTF-8 paths (at most 259 characters once converted to UTF-16);
// the W forms take NUL-terminated UTF-16. Conversions return 1 on success and 0 on
// failure, with the reason in MvGetLastError(). No exception ever leaves a function.
#include <cstdint>

#if defined(ZENTAG_CONVERTER_BUILD)
#define ZENTAG_CONVERTER_API __attribute__((visibility("default")))
#else
#define ZENTAG_CONVERTER_API
#endif

extern "C" {

// Last-error codes the conversions report.
enum ConverterErrorCode : int32_t {
    kCnvErrNone = 0,
    kCnvErrCsvRead = 1,        // the CSV database cannot be opened or read
    kCnvErrBitmapFile = 2,     // a file error while loading a bitmap
    kCnvErrHeaderFile = 3,     // a file error while completing the header
    kCnvErrMemory = 4,         // no memory, or an empty body to complete
    kCnvErrOther = 6,          // any other failure; a layout without objects
    kCnvErrTooManyObjects = 8, // more than 255 layout objects
    kCnvErrPrinterId = 11,     // PrinterID differs from the build's code string
    kCnvErrObjectSkipped = 14, // a layout object was dropped
    kCnvErrBarcodeLength = 17, // 1D barcode data of a length its symbology refuses
};

ZENTAG_CONVERTER_API int32_t Initialize(const char* text);
ZENTAG_CONVERTER_API int32_t InitializeW(const char16_t* text);
ZENTAG_CONVERTER_API int32_t MvGetLastError(void);
ZENTAG_CONVERTER_API int32_t GetKeyInfo(uint32_t index, int32_t kind, char* label, uint32_t* maxIndex);
ZENTAG_CONVERTER_API int32_t GetKeyInfoW(uint32_t index, int32_t kind, char16_t* label, uint32_t* maxIndex);
ZENTAG_CONVERTER_API int32_t QueryInfo(int32_t type, int32_t argument, int32_t reserved);
ZENTAG_CONVERTER_API int32_t GetLYFFlag(void);

ZENTAG_CONVERTER_API int32_t CnvLyfToTq3(const char* source, const char* destination);
ZENTAG_CONVERTER_API int32_t CnvLyfToTq3W(const char16_t* source, const char16_t* destination);
ZENTAG_CONVERTER_API int32_t CnvCsvToTq3(const char* source, const char* destination);
ZENTAG_CONVERTER_API int32_t CnvCsvToTq3W(const char16_t* source, const char16_t* destination);
ZENTAG_CONVERTER_API int32_t CnvBmpToTq3(const char* source, const char* destination);
ZENTAG_CONVERTER_API int32_t CnvBmpToTq3W(const char16_t* source, const char16_t* destination);
ZENTAG_CONVERTER_API int32_t CnvVmtToTq3(const char* source, const char* destination);
ZENTAG_CONVERTER_API int32_t CnvVmtToTq3W(const char16_t* source, const char16_t* destination);
ZENTAG_CONVERTER_API int32_t CnvTq3ToVmt(const char* source, const char* destination);
ZENTAG_CONVERTER_API int32_t CnvTq3ToVmtW(const char16_t* source, const char16_t* destination);
ZENTAG_CONVERTER_API int32_t CnvLyfToRpk(const char* source, const char* destination);
ZENTAG_CONVERTER_API int32_t CnvLyfToRpkW(const char16_t* source, const char16_t* destination);
ZENTAG_CONVERTER_API int32_t CnvTq3ToRpk(const char* source, const char* destination);
ZENTAG_CONVERTER_API int32_t CnvTq3ToRpkW(const char16_t* source, const char16_t* destination);
ZENTAG_CONVERTER_API int32_t CnvBinToTq3(const char* source, const char* destination);
ZENTAG_CONVERTER_API int32_t CnvBinToTq3W(const char16_t* source, const char16_t* destination);

} // extern "C"

// Pointer types for binding the exports by name.
using PfnInitialize = int32_t (*)(const char*);
using PfnInitializeW = int32_t (*)(const char16_t*);
using PfnMvGetLastError = int32_t (*)();
using PfnGetKeyInfo = int32_t (*)(uint32_t, int32_t, char*, uint32_t*);
using PfnGetKeyInfoW = int32_t (*)(uint32_t, int32_t, char16_t*, uint32_t*);
using PfnQueryInfo = int32_t (*)(int32_t, int32_t, int32_t);
using PfnGetLYFFlag = int32_t (*)();
using PfnConvert = int32_t (*)(const char*, const char*);          // every narrow Cnv* export
using PfnConvertW = int32_t (*)(const char16_t*, const char16_t*); // every W Cnv* export

// The exported names, in the order of their ordinals.
inline constexpr const char* kConverterExportNames[] = {
    "Initialize",   "MvGetLastError", "GetKeyInfo",   "QueryInfo",    "CnvLyfToTq3",  "CnvCsvToTq3",
    "CnvBmpToTq3",  "CnvVmtToTq3",    "CnvTq3ToVmt",  "CnvLyfToRpk",  "CnvTq3ToRpk",  "GetLYFFlag",
    "InitializeW",  "CnvLyfToTq3W",   "CnvCsvToTq3W", "CnvBmpToTq3W", "CnvVmtToTq3W", "CnvTq3ToVmtW",
    "CnvLyfToRpkW", "CnvTq3ToRpkW",   "GetKeyInfoW",  "CnvBinToTq3",  "CnvBinToTq3W",
};
