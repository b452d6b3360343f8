/*
 * Finds, loads and starts the converter library that matches a printer. ConverterDllName turns the
 * series and model codes into a file name. LoadConversionDll tries two folders, binds the exports
 * by name and keeps the binding only when every required export is present. InitConversionDll then
 * calls Initialize and QueryInfo on that loaded binding, and UnloadConversionDll returns a binding
 * to the empty state.
 */
#include "operations/ConverterBridge.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include "common/DebugLog.h"
#include "common/ProgramFolder.h"
#include "platform/process/ModuleName.h"
#include "platform/process/UiLanguage.h"

namespace {

// Goes through unsigned char, so a byte at or above 0x80 stays within 0..255 and prints as two hex
// digits, never as a sign-extended value.
unsigned Code(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)); }

// "4537": the text Initialize is given, the same code as in the file name.
std::string CodeText(char series, char model)
{
    char text[8];
    // The model comes first: model 'C' (0x43) and series '5' (0x35) give "4335". Each code is at
    // most 0xff, so the four digits and the terminator fit in the 8-byte array.
    std::snprintf(text, sizeof text, "%02x%02x", Code(model), Code(series));
    return text;
}

} // namespace

std::string ConverterDllName(char series, char model) { return "qtrn" + CodeText(series, model) + ".dll"; }

void UnloadConversionDll(ConverterDll* binding)
{
    // A null binding is ignored. Otherwise the whole binding is overwritten with an empty one,
    // which resets the library and every export pointer together.
    if (binding == nullptr) return;
    *binding = ConverterDll{};
}

bool LoadConversionDll(ConverterDll* binding, char series, char model, LibraryFailure* failure)
{
    if (binding == nullptr) return false;
    *binding = ConverterDll{};
    std::string folder;
    if (!GetProgramFolder(folder)) return false;

    const std::string file = platform::ModuleFileName(ConverterDllName(series, model));
    ConverterDll bound;
    int loadErrno = 0;
    const std::string firstPath = folder + "ConvertDlls/" + file;
    std::string firstError;
    // The ConvertDlls/ subfolder is tried first and the program folder second, and the loop stops
    // at the first path that loads. Every failure is logged, but only the first path's error text
    // is kept for the caller, while errno keeps the code from the last attempt.
    for (const std::string& path : {firstPath, folder + file}) {
        bound.library = platform::SharedLibrary(path);
        if (bound.library.IsLoaded()) break;
        loadErrno = bound.library.LoadErrno();
        WriteDebugLog("       %s: %s", path.c_str(), bound.library.LoadError().c_str());
        if (firstError.empty()) firstError = bound.library.LoadError();
    }
    if (!bound.IsLoaded()) {
        // The build belongs in ConvertDlls/; the program folder itself is the fallback.
        if (failure != nullptr) *failure = LibraryFailure{firstPath, firstError};
        errno = loadErrno;
        return false;
    }

    platform::SharedLibrary& library = bound.library;
    library.Bind("Initialize", bound.Initialize);
    library.Bind("QueryInfo", bound.QueryInfo);
    library.Bind("CnvLyfToTq3", bound.CnvLyfToTq3);
    library.Bind("CnvBmpToTq3", bound.CnvBmpToTq3);
    library.Bind("CnvCsvToTq3", bound.CnvCsvToTq3);
    library.Bind("CnvBinToTq3", bound.CnvBinToTq3);
    library.Bind("CnvTq3ToRpk", bound.CnvTq3ToRpk);
    library.Bind("MvGetLastError", bound.MvGetLastError);

    // CnvBinToTq3 is left out of this test, so a library without that export is still accepted.
    const bool whole = bound.Initialize != nullptr && bound.QueryInfo != nullptr && bound.CnvLyfToTq3 != nullptr &&
                       bound.CnvBmpToTq3 != nullptr && bound.CnvCsvToTq3 != nullptr && bound.CnvTq3ToRpk != nullptr &&
                       bound.MvGetLastError != nullptr;
    if (!whole) {
        WriteDebugLog("       %s lacks an export of the converter.", file.c_str());
        if (failure != nullptr) *failure = LibraryFailure{file, "it lacks an export of the converter"};
        // The partial binding is unloaded here, and *binding was emptied on entry, so a caller
        // never receives a library with missing exports.
        bound.library.Unload();
        errno = ENOENT;
        return false;
    }
    *binding = std::move(bound);
    return true;
}

int ConverterLanguageForLocale(unsigned lcid)
{
    switch (lcid) {
    case 1041:
        return '1';
    case 2052:
        return '2';
    default:
        return '0';
    }
}

ResultCode InitConversionDll(char series, ConverterDll* binding, char model, int language)
{
    if (binding == nullptr || !binding->IsLoaded()) {
        WriteDebugLog("Error: conversion DLL not loaded");
        return kResultConverterMissing;
    }
    // A missing Initialize and an Initialize that answers 0 both end here with the same
    // missing-converter code.
    if (binding->Initialize == nullptr || binding->Initialize(CodeText(series, model).c_str()) == 0) {
        WriteDebugLog("Error: Initialize isn't found in the conversion DLL");
        return kResultConverterMissing;
    }
    // ConverterLanguageForLocale answers with the character codes '0', '1' or '2' (48, 49, 50),
    // never with 0.
    if (language == 0) language = ConverterLanguageForLocale(platform::UiLanguage::Current().lcid);
    if (binding->QueryInfo == nullptr || binding->QueryInfo(6, language, 0) == 0) {
        WriteDebugLog("Error: QueryInfo isn't found in the conversion DLL");
        return kResultConverterMissing;
    }
    return kResultSuccess;
}
