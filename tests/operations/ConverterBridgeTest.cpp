// Finding, binding and initialising a converter build: the file name from the
// printer's codes, the two places in their order, builds that lack exports, and
// the language handed to the build.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "SaveFixture.h"
#include "operations/ConverterBridge.h"
#include "platform/process/ModuleName.h"

namespace {

class ConverterBridgeTest : public SaveTest {};

// The name is "qtrn", then the model code and then the series code, each as two lowercase hex
// digits. '7' = 0x37 and 'E' = 0x45 give "4537". 'D' = 0x44 and 'j' = 0x6A give "6a44". A char
// above 0x7F must not sign-extend, so 0xA1 stays "a1". On this platform the module file name
// replaces ".dll" with ".so".
TEST(ConverterDllName, IsModelThenSeriesInLowerCaseHex)
{
    const struct {
        char series, model;
        const char* name;
    } cases[] = {
        {'7', 'E', "qtrn4537.dll"},
        {'5', '8', "qtrn3835.dll"},
        {'D', 'j', "qtrn6a44.dll"},
        {'\xA1', '\x0B', "qtrn0ba1.dll"}, // codes above 0x7F stay two digits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConverterDllName(c.series, c.model), c.name);
    }
    EXPECT_EQ(platform::ModuleFileName(ConverterDllName('7', 'E')), "qtrn4537.so");
}

// Only 1041 and 2052 map to something other than '0'. Every other locale number, including 0,
// gives '0'.
TEST(ConverterLanguage, FollowsTheUserLocale)
{
    const struct {
        unsigned lcid;
        int language;
    } cases[] = {{1041, '1'}, {2052, '2'}, {1033, '0'}, {1028, '0'}, {3076, '0'}, {0, '0'}};
    for (const auto& c : cases) EXPECT_EQ(ConverterLanguageForLocale(c.lcid), c.language) << c.lcid;
}

// One build is installed in the ConvertDlls subfolder and one beside the program. Each
// initialisation logs two calls, so calls[0] and calls[2] are the two Initialize calls, each
// carrying the full path of the build that was loaded.
TEST_F(ConverterBridgeTest, TheBuildBelowConvertDllsWinsOverTheOneBesideTheProgram)
{
    InstallConverter(kFakeConverter, true);
    InstallConverter(kFakeConverter, false);
    {
        ScopedConverterDll dll;
        ASSERT_TRUE(dll.Load('7', 'E'));
        EXPECT_EQ(InitConversionDll('7', dll.Get(), 'E', '0'), kResultSuccess);
    }
    // With the subfolder build gone, loading falls back to the build beside the program.
    std::filesystem::remove(ProgramFolder() + "ConvertDlls/qtrn4537.so");
    {
        ScopedConverterDll dll;
        ASSERT_TRUE(dll.Load('7', 'E'));
        EXPECT_EQ(InitConversionDll('7', dll.Get(), 'E', '0'), kResultSuccess);
    }
    const std::vector<std::string> calls = ConverterCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "Initialize 4537 " + ProgramFolder() + "ConvertDlls/qtrn4537.so");
    EXPECT_EQ(calls[2], "Initialize 4537 " + ProgramFolder() + "qtrn4537.so");
}

// A binding whose load fails has every pointer null, even one that was set before the load.
TEST_F(ConverterBridgeTest, ABuildIsBoundWholeOrNotAtAll)
{
    // A build for another printer's codes is not this printer's build.
    InstallConverter(kFakeConverter, true, "qtrn3835.so");
    ConverterDll binding;
    // Pointing the field at unrelated memory shows that loading resets it rather than leaving it
    // alone.
    binding.CnvTq3ToRpk = reinterpret_cast<PfnConvert>(&binding); // zeroed first, whatever it held
    EXPECT_FALSE(LoadConversionDll(&binding, '7', 'E'));
    EXPECT_FALSE(binding.IsLoaded());
    EXPECT_EQ(binding.CnvTq3ToRpk, nullptr);

    InstallConverter(kFakeConverterWithoutLyf, true);
    EXPECT_FALSE(LoadConversionDll(&binding, '7', 'E'));
    EXPECT_FALSE(binding.IsLoaded());
    EXPECT_EQ(binding.Initialize, nullptr);
    EXPECT_EQ(binding.CnvTq3ToRpk, nullptr);

    // Only the raw data conversion may be missing.
    InstallConverter(kFakeConverterWithoutBin, true);
    ASSERT_TRUE(LoadConversionDll(&binding, '7', 'E'));
    EXPECT_TRUE(binding.IsLoaded());
    EXPECT_EQ(binding.CnvBinToTq3, nullptr);
    EXPECT_NE(binding.CnvCsvToTq3, nullptr);
    EXPECT_NE(binding.CnvTq3ToRpk, nullptr);
    EXPECT_NE(binding.MvGetLastError, nullptr);
    UnloadConversionDll(&binding);
    EXPECT_FALSE(binding.IsLoaded());
    EXPECT_EQ(binding.CnvCsvToTq3, nullptr);

    InstallConverter(kFakeConverter, true);
    ASSERT_TRUE(LoadConversionDll(&binding, '7', 'E'));
    EXPECT_NE(binding.CnvBinToTq3, nullptr);
    const std::string path = ProgramFolder() + "ConvertDlls/qtrn4537.so";
    // RTLD_NOLOAD only looks for a library that is already loaded, and each handle it returns adds
    // a reference. Closing the probe first means a null result after unloading proves the
    // binding's reference was the last.
    void* probe = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(probe, nullptr);
    dlclose(probe); // the probe's own reference
    UnloadConversionDll(&binding);
    EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
    // Loading and unloading write nothing to the converter's call log.
    EXPECT_TRUE(ConverterCalls().empty()); // loading alone calls nothing
}

// Language 0 is chosen from LANG: ja_JP gives 49 ('1'), zh_CN gives 50 ('2'), and everything else
// gives 48 ('0'). A non-zero language passes through unchanged, so '2' stays 50 and 7 stays 7.
// Each row adds exactly two calls, and `seen` marks where the row's calls begin.
TEST_F(ConverterBridgeTest, LanguageZeroIsChosenFromTheUserLocaleAndOthersPassUnchanged)
{
    InstallConverter(kFakeConverter, true);
    const struct {
        const char* lang;
        int language;
        const char* query;
    } cases[] = {
        {"ja_JP.UTF-8", 0, "QueryInfo 6 49 0"}, {"zh_CN.UTF-8", 0, "QueryInfo 6 50 0"},
        {"en_US.UTF-8", 0, "QueryInfo 6 48 0"}, {"zh_TW.UTF-8", 0, "QueryInfo 6 48 0"},
        {"C.UTF-8", 0, "QueryInfo 6 48 0"},     {"C.UTF-8", '2', "QueryInfo 6 50 0"},
        {"ja_JP.UTF-8", 7, "QueryInfo 6 7 0"},
    };
    size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        // LANG is set before each row's load and init, so each call sees that row's locale.
        setenv("LANG", c.lang, 1);
        ScopedConverterDll dll;
        ASSERT_TRUE(dll.Load('7', 'E'));
        EXPECT_EQ(InitConversionDll('7', dll.Get(), 'E', c.language), kResultSuccess);
        const std::vector<std::string> calls = ConverterCalls();
        ASSERT_EQ(calls.size(), seen + 2);
        EXPECT_EQ(calls[seen].substr(0, 16), "Initialize 4537 ");
        EXPECT_EQ(calls[seen + 1], c.query);
        seen = calls.size();
    }
}

// Each variable makes the fake build fail one step, and both give 115 with a matching log line.
// One logged call means the failure came at Initialize; two mean Initialize succeeded and
// QueryInfo failed.
TEST_F(ConverterBridgeTest, InitialisationFailsWith115)
{
    InstallConverter(kFakeConverter, true);
    const struct {
        const char* variable;
        const char* line;
        size_t calls;
    } cases[] = {
        {"FAKE_CNV_INIT", "Error: Initialize isn't found in the conversion DLL", 1},
        {"FAKE_CNV_QUERY", "Error: QueryInfo isn't found in the conversion DLL", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        // Removing the call log makes the count below cover only this row.
        std::filesystem::remove(Root().Path() + "/converter.log");
        setenv(c.variable, "0", 1);
        ScopedConverterDll dll;
        ASSERT_TRUE(dll.Load('7', 'E'));
        EXPECT_EQ(InitConversionDll('7', dll.Get(), 'E', 0), 115);
        EXPECT_TRUE(Logged(c.line));
        EXPECT_EQ(ConverterCalls().size(), c.calls);
        // Unsetting the variable keeps it from failing later rows and tests.
        unsetenv(c.variable);
    }

    // A binding that was never loaded gives 115 without calling anything.
    ConverterDll empty;
    EXPECT_EQ(InitConversionDll('7', &empty, 'E', 0), 115);
    EXPECT_TRUE(Logged("Error: conversion DLL not loaded"));
}

} // namespace
