// Where the bridge finds the library: this binary runs with the loader's search path
// pointing at a folder that holds a recording stand-in marked "search"; the one put
// beside the program is marked "beside".
#include <gtest/gtest.h>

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

} // namespace
} // namespace unziptest
