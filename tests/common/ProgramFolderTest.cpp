/*
 * These tests cover how the program folder is found and used. A bare file name is placed under it.
 * A long substitute folder set for testing is followed by path building, the library bindings and
 * the debug log. Without a substitute, it is the folder of the running binary.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "UtilitiesFixture.h"
#include "ZentagTest.h"
#include "connections/RivletBinding.h"
#include "connections/SnmpBinding.h"
#include "common/ProgramFolder.h"
#include "operations/ConverterBridge.h"

namespace {

using ProgramFolderTest = UtilitiesTest;

// Only a bare file name gets the prefix, the empty name included. A drive path, a name with either
// separator, or a parent reference is returned as given.
TEST_F(ProgramFolderTest, RelativePathsGetTheProgramFolderInFront)
{
    struct Case {
        const char* path;
        bool prefixed;
    } cases[] = {
        {"x.rpk", true},       {"", true},           {"C:\\x.rpk", false}, {"..\\x.rpk", false},
        {"/abs/x.rpk", false}, {"sub/x.rpk", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeProgramRelativePath(c.path), c.prefixed ? ProgramFolder() + c.path : std::string(c.path))
            << c.path;
}

TEST_F(ProgramFolderTest, FolderOfAnyLengthServesTheProgramItsLibrariesAndItsLog)
{
    std::string folder;
    ASSERT_TRUE(GetProgramFolder(folder));
    EXPECT_EQ(folder, ProgramFolder());
    EXPECT_EQ(GetProgramFolderString(), ProgramFolder());

    // A folder far past 259 characters, holding the libraries the program loads.
    std::string deep = ProgramFolder();
    // Three 120-character components take the path past 300 characters, beyond the 259-character
    // limit.
    for (char c : {'a', 'b', 'c'}) deep += std::string(120, c) + "/";
    ASSERT_GT(deep.size(), 300u);
    const std::string build = harness::BuildProgramFolder() + "/";
    for (const std::string& file :
         {std::string("TvlSNMP.so"), std::string("rivlet2.so"), std::string("ConvertDlls/qtrn4537.so")}) {
        ASSERT_TRUE(harness::MakeDirectories(deep + "ConvertDlls"));
        ASSERT_TRUE(harness::CopyTree(build + file, deep + file)) << file;
    }
    // The log path is reset so that it, too, is worked out again from the deep folder.
    SetProgramFolderForTesting(&deep);
    ResetDebugLogPathForTesting();
    EXPECT_TRUE(GetProgramFolder(folder));
    EXPECT_EQ(folder, deep);
    EXPECT_EQ(MakeProgramRelativePath("x.rpk"), deep + "x.rpk");

    // Each binding loads its library from the deep folder, so each success shows the long path
    // reached the loader intact.
    DlSnmpBinding snmp(SnmpLibraryPath());
    EXPECT_TRUE(snmp.IsBound());
    DlModuleLoader loader;
    Rivlet2Dll rivlet;
    EXPECT_TRUE(LoadRivlet2Dll(loader, &rivlet));
    FreeRivlet2Dll(loader, &rivlet);
    ScopedConverterDll converter;
    EXPECT_TRUE(converter.Load('7', 'E'));

    EnableDebugSwitch();
    WriteDebugLog("deep");
    EXPECT_NE(Root().ReadFile(DebugFolder() + "/log.txt").find("deep\n"), std::string::npos);
}

TEST(ProgramFolderReal, IsTheFolderOfTheRunningBinary)
{
    SetProgramFolderForTesting(nullptr);
    std::string folder = GetProgramFolderString();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    char exe[4096] = {};
    // readlink does not add a terminator, so one byte is held back in the zeroed buffer.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    EXPECT_EQ(std::string(exe).rfind(folder, 0), 0u);
}

} // namespace
