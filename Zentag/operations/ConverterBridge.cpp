#include "operations/ConverterBridge.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>

#include "common/DebugLog.h"
#include "common/LibraryLoader.h"
#include "common/ProgramFolder.h"
#include "platform/ModuleName.h"
#include "platform/UiLanguage.h"

namespace {

unsigned Code(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)); }

// "4537": the text Initialize is given, the same code as in the file name.
std::string CodeText(char series, char model)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x", Code(model), Code(series));
    return text;
}

template <typename Fn>
Fn Bind(void* module, const char* name)
{
    return reinterpret_cast<Fn>(dlsym(module, name));
}

} // namespace

std::string ConverterDllName(char series, char model) { return "qtrn" + CodeText(series, model) + ".dll"; }

void UnloadConversionDll(ConverterDll* binding)
{
    if (binding == nullptr) return;
    if (binding->module != nullptr) dlclose(binding->module);
    *binding = ConverterDll{};
}

bool LoadConversionDll(ConverterDll* binding, char series, char model, LibraryFailure* failure)
{
    if (binding == nullptr) return false;
    *binding = ConverterDll{};
    std::string folder;
    if (!GetProgramFolder(folder)) return false;

    const std::string file = platform::ModuleFileName(ConverterDllName(series, model));
    void* module = nullptr;
    int loadErrno = 0;
    const std::string firstPath = folder + "ConvertDlls/" + file;
    std::string firstError;
    for (const std::string& path : {firstPath, folder + file}) {
        errno = 0;
        std::string why;
        module = OpenLibrary(path, &why);
        if (module != nullptr) break;
        loadErrno = errno;
        WriteDebugLog("       %s: %s", path.c_str(), why.c_str());
        if (firstError.empty()) firstError = why;
    }
    if (module == nullptr) {
        // The build belongs in ConvertDlls/; the program folder itself is the fallback.
        if (failure != nullptr) *failure = LibraryFailure{firstPath, firstError};
        errno = loadErrno;
        return false;
    }

    ConverterDll bound;
    bound.module = module;
    bound.Initialize = Bind<PfnInitialize>(module, "Initialize");
    bound.QueryInfo = Bind<PfnQueryInfo>(module, "QueryInfo");
    bound.CnvLyfToTq3 = Bind<PfnConvert>(module, "CnvLyfToTq3");
    bound.CnvBmpToTq3 = Bind<PfnConvert>(module, "CnvBmpToTq3");
    bound.CnvCsvToTq3 = Bind<PfnConvert>(module, "CnvCsvToTq3");
    bound.CnvBinToTq3 = Bind<PfnConvert>(module, "CnvBinToTq3");
    bound.CnvTq3ToRpk = Bind<PfnConvert>(module, "CnvTq3ToRpk");
    bound.MvGetLastError = Bind<PfnMvGetLastError>(module, "MvGetLastError");

    const bool whole = bound.Initialize != nullptr && bound.QueryInfo != nullptr && bound.CnvLyfToTq3 != nullptr &&
                       bound.CnvBmpToTq3 != nullptr && bound.CnvCsvToTq3 != nullptr && bound.CnvTq3ToRpk != nullptr &&
                       bound.MvGetLastError != nullptr;
    if (!whole) {
        WriteDebugLog("       %s lacks an export of the converter.", file.c_str());
        if (failure != nullptr) *failure = LibraryFailure{file, "it lacks an export of the converter"};
        dlclose(module);
        errno = ENOENT;
        return false;
    }
    *binding = bound;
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
    if (binding == nullptr || binding->module == nullptr) {
        WriteDebugLog("Error: conversion DLL not loaded");
        return kResultConverterMissing;
    }
    if (binding->Initialize == nullptr || binding->Initialize(CodeText(series, model).c_str()) == 0) {
        WriteDebugLog("Error: Initialize isn't found in the conversion DLL");
        return kResultConverterMissing;
    }
    if (language == 0) language = ConverterLanguageForLocale(platform::UiLanguage::Current().lcid);
    if (binding->QueryInfo == nullptr || binding->QueryInfo(6, language, 0) == 0) {
        WriteDebugLog("Error: QueryInfo isn't found in the conversion DLL");
        return kResultConverterMissing;
    }
    return kResultSuccess;
}
