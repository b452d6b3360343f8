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
    for (char c : {'a', 'b', 'c'}) deep += std::string(120, c) + "/";
    ASSERT_GT(deep.size(), 300u);
    const std::string build = harness::BuildProgramFolder() + "/";
    for (const std::string& file :
         {std::string("TvlSNMP.so"), std::string("rivlet2.so"), std::string("ConvertDlls/qtrn4537.so")}) {
        ASSERT_TRUE(harness::MakeDirectories(deep + "ConvertDlls"));
        ASSERT_TRUE(harness::CopyTree(build + file, deep + file)) << file;
    }
    SetProgramFolderForTesting(&deep);
    ResetDebugLogPathForTesting();
    EXPECT_TRUE(GetProgramFolder(folder));
    EXPECT_EQ(folder, deep);
    EXPECT_EQ(MakeProgramRelativePath("x.rpk"), deep + "x.rpk");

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
    EXPECT_NE(Root().ReadFile(DebugFolder() + "/log.txt").find("deep\r\n"), std::string::npos);

    Root().WriteFile("out/a.rpk", "package");
    bool copied = false;
    EXPECT_TRUE(CopyFileToProgramFolder(Root().PathOf("out/a.rpk"), &copied));
    EXPECT_TRUE(copied);
    EXPECT_EQ(Root().ReadFile(deep + "a.rpk"), "package");
}

TEST(ProgramFolderReal, IsTheFolderOfTheRunningBinary)
{
    SetProgramFolderForTesting(nullptr);
    std::string folder = GetProgramFolderString();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    EXPECT_EQ(std::string(exe).rfind(folder, 0), 0u);
}

TEST_F(ProgramFolderTest, CopyReplacesTheTargetAndKeepsTheSource)
{
    Root().WriteFile("out/beb1A2.rpk", "new package");
    Root().WriteFile(ProgramFolder() + "beb1A2.rpk", "old content that is longer");
    bool copied = false;
    ASSERT_TRUE(CopyFileToProgramFolder(Root().PathOf("out/beb1A2.rpk"), &copied));
    EXPECT_TRUE(copied);
    EXPECT_EQ(Root().ReadFile(ProgramFolder() + "beb1A2.rpk"), "new package");
    EXPECT_EQ(Root().ReadFile("out/beb1A2.rpk"), "new package");
    EXPECT_EQ(ListFolder(ProgramFolder()), (std::vector<std::string>{"beb1A2.rpk"})) << "no temporary left";
    EXPECT_TRUE(CopyFileToProgramFolder(Root().PathOf("out/beb1A2.rpk"), nullptr));
}

TEST_F(ProgramFolderTest, CopyOntoItselfTouchesNothing)
{
    Root().WriteFile(ProgramFolder() + "font.bin", "font bytes");
    // The same file by its own name, by another spelling of the path and by a hard link.
    ASSERT_EQ(link((ProgramFolder() + "font.bin").c_str(), Root().PathOf("elsewhere.bin").c_str()), 0);
    Root().WriteFile("dir/x", "");
    for (const std::string& source : {ProgramFolder() + "font.bin", Root().PathOf("dir/../program/font.bin")}) {
        bool copied = true;
        EXPECT_TRUE(CopyFileToProgramFolder(source, &copied)) << source;
        EXPECT_FALSE(copied) << source;
        EXPECT_EQ(Root().ReadFile(ProgramFolder() + "font.bin"), "font bytes") << source;
    }
}

TEST_F(ProgramFolderTest, FailedCopyLeavesTheTargetAsItWas)
{
    Root().WriteFile(ProgramFolder() + "a.rpk", "existing");
    bool copied = false;
    EXPECT_FALSE(CopyFileToProgramFolder(Root().PathOf("missing/a.rpk"), &copied));
    EXPECT_TRUE(copied);
    EXPECT_EQ(Root().ReadFile(ProgramFolder() + "a.rpk"), "existing");
    Root().WriteFile("folder.rpk/inner", "");
    EXPECT_FALSE(CopyFileToProgramFolder(Root().PathOf("folder.rpk"), &copied));
    EXPECT_EQ(ListFolder(ProgramFolder()), (std::vector<std::string>{"a.rpk"}));
}

} // namespace
