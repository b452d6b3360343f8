// Where the bridge finds the library: this binary runs with the loader's search path
// pointing at a folder that holds a recording stand-in marked "search"; the one put
// beside the program is marked "beside". It runs a second time (UnzipSearchRelative.)
// with an empty and a relative entry in front of that folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "BridgeFixture.h"
#include "operations/UnzipBridge.h"

namespace unziptest {
namespace {

TEST_F(BridgeTest, TheLibraryBesideTheProgramWinsOverTheSearchPath)
{
    PlaceLibrary(FAKE_BESIDE_PATH);
    WriteBytes(ZipPath(), "0");
    bool loaded = false;
    EXPECT_TRUE(UnzipToFolder(ZipPath(), Folder(), &loaded));
    EXPECT_TRUE(loaded);
    EXPECT_EQ(ReadBytes(Folder() + "/marker.txt"), "beside");
}

TEST_F(BridgeTest, TheSearchPathServesWhenNothingBesideTheProgramLoads)
{
    const struct {
        const char* what;
        const char* besideProgram; // null: no file there
    } cases[] = {{"no file", nullptr}, {"a file that is no library", "not a shared object"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.besideProgram != nullptr) WriteBytes(LibraryBesideProgram(), c.besideProgram);
        WriteBytes(ZipPath(), "0");
        bool loaded = false;
        EXPECT_TRUE(UnzipToFolder(ZipPath(), Folder(), &loaded));
        EXPECT_TRUE(loaded);
        EXPECT_EQ(ReadBytes(Folder() + "/marker.txt"), "search");
    }
}

TEST_F(BridgeTest, AnUnknownProgramFolderLeavesTheSearchPath)
{
    PlaceLibrary(FAKE_BESIDE_PATH);
    const std::string unknown;
    SetProgramFolderForTesting(&unknown);
    WriteBytes(ZipPath(), "0");
    bool loaded = false;
    EXPECT_TRUE(UnzipToFolder(ZipPath(), Folder(), &loaded));
    EXPECT_TRUE(loaded);
    EXPECT_EQ(ReadBytes(Folder() + "/marker.txt"), "search");
}

// An empty entry of the search path, or a relative one, stands for the working
// directory: a library left there by anyone is never the one loaded.
TEST_F(BridgeTest, TheWorkingDirectoryIsNoFolderOfTheSearch)
{
    const std::string work = TempFolder() + "/work";
    ASSERT_TRUE(harness::MakeDirectories(work + "/lib"));
    for (const std::string& planted : {work + "/UNZIP32.so", work + "/lib/UNZIP32.so"})
        WriteBytes(planted, ReadBytes(FAKE_BESIDE_PATH));
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(work.c_str()), 0);
    WriteBytes(ZipPath(), "0");
    bool loaded = false;
    const bool extracted = UnzipToFolder(ZipPath(), Folder(), &loaded);
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_TRUE(extracted);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(ReadBytes(Folder() + "/marker.txt"), "search");
}

} // namespace
} // namespace unziptest
