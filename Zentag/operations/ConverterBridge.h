#pragma once
// The binding of one converter build: found by the printer's model and series code
// in the program folder, bound by name, used for one conversion and unloaded. The
// build below ConvertDlls/ wins over one directly in the program folder.
#include <string>

#include "common/ResultTable.h"
#include "converter/api/ConverterExports.h"
#include "platform/process/SharedLibrary.h"

// A binding: the library and its exports. A binding is either whole (library loaded
// and every required export set; CnvBinToTq3 may be missing) or empty.
struct ConverterDll {
    platform::SharedLibrary library;
    PfnInitialize Initialize = nullptr;
    PfnQueryInfo QueryInfo = nullptr;
    PfnConvert CnvLyfToTq3 = nullptr;
    PfnConvert CnvBmpToTq3 = nullptr;
    PfnConvert CnvCsvToTq3 = nullptr;
    PfnConvert CnvBinToTq3 = nullptr; // optional
    PfnConvert CnvTq3ToRpk = nullptr;
    PfnMvGetLastError MvGetLastError = nullptr;

    bool IsLoaded() const { return library.IsLoaded(); }
};

// "qtrn4537.dll" for model 'E' (0x45) and series '7' (0x37): the codes' character
// values as two lower-case hex digits each, model first.
std::string ConverterDllName(char series, char model);

// Why a library could not be used: the file and the reason.
struct LibraryFailure {
    std::string path;
    std::string reason;
};

// Zeroes the binding, then loads "<program folder>ConvertDlls/<name>", else
// "<program folder><name>", and binds the exports. False when no build could be
// loaded or one lacks a required export (it is unloaded again, the binding zeroed);
// errno is left from the failed load for the caller's log line, and `failure`
// (when not null) names the file tried first and why it could not be used, for a
// caller to whom the missing build is the run's failure.
bool LoadConversionDll(ConverterDll* binding, char series, char model, LibraryFailure* failure = nullptr);

// Unloads the library of a binding (if any) and zeroes it.
void UnloadConversionDll(ConverterDll* binding);

// The language character a conversion hands to QueryInfo for language 0: '1' for
// the user locale 1041, '2' for 2052, '0' for every other.
int ConverterLanguageForLocale(unsigned lcid);

// Initialize with the build's code text, then QueryInfo(6, language): -1, or 115
// (no library, or either call answered 0). Language 0 is chosen from the user's
// locale; any other value is passed unchanged.
ResultCode InitConversionDll(char series, ConverterDll* binding, char model, int language);

// Owns a binding for one conversion: unloads it when the scope ends.
class ScopedConverterDll {
public:
    ScopedConverterDll() = default;
    ~ScopedConverterDll() { UnloadConversionDll(&dll_); }
    ScopedConverterDll(const ScopedConverterDll&) = delete;
    ScopedConverterDll& operator=(const ScopedConverterDll&) = delete;

    bool Load(char series, char model, LibraryFailure* failure = nullptr)
    {
        return LoadConversionDll(&dll_, series, model, failure);
    }
    ConverterDll* Get() { return &dll_; }
    const ConverterDll& operator*() const { return dll_; }
    const ConverterDll* operator->() const { return &dll_; }

private:
    ConverterDll dll_;
};
