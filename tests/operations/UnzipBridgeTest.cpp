// The unzip bridge with a library beside the program: the real UNZIP32.so, a
// recording stand-in that shows the records byte for byte, a library without the
// entry point, and no library at all; with the flag and log lines of each case.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "BridgeFixture.h"
#include "FolderTree.h"
#include "operations/UnzipBridge.h"
#include "platform/process/SharedLibrary.h"

namespace unziptest {
namespace {

using Lines = std::vector<std::string>;

TEST_F(BridgeTest, TheLibraryBesideTheProgramExtractsTheArchive)
{
    PlaceLibrary(UNZIP32_PATH);
    ASSERT_TRUE(WriteZip(ZipPath(), {{"price.tq3", "PRICE"}, {"sub/name.tq3", "NAME"}}));
    bool loaded = false;
    EXPECT_TRUE(UnzipToFolder(ZipPath(), Folder(), &loaded));
    EXPECT_TRUE(loaded);
    EXPECT_EQ(ListTree(Folder()), (Tree{{"price.tq3", "PRICE"}, {"sub", "<folder>"}, {"sub/name.tq3", "NAME"}}));
    EXPECT_EQ(LogLines(), (Lines{"Unzip operation was succeeded.", "       ZipPath = " + ZipPath(),
                                 "       DstPath = " + Folder()}));
}

TEST_F(BridgeTest, ArchivesTheLibraryRefusesFailWithItsAnswer)
{
    struct Case {
        const char* what;
        std::vector<ZipMember> members; // empty: the file is not an archive
        int answer;
    };
    const Case cases[] = {
        {"damaged", {}, 2},
        {"a member outside the folder", {{"ok.tq3", "1"}, {"../evil.tq3", "evil"}}, 3},
        {"a link member", {{"link", "/etc", ZipMember::File, S_IFLNK}}, 3},
    };
    PlaceLibrary(UNZIP32_PATH);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(LogPath().c_str());
        if (c.members.empty())
            WriteBytes(ZipPath(), "PK\x03\x04 and nothing that makes an archive");
        else
            ASSERT_TRUE(WriteZip(ZipPath(), c.members));
        bool loaded = false;
        EXPECT_FALSE(UnzipToFolder(ZipPath(), Folder(), &loaded));
        EXPECT_TRUE(loaded);
        EXPECT_TRUE(ListTree(Folder()).empty());
        EXPECT_EQ(ListTree(TempFolder()), (Tree{{"beb1A2B_tmp", "<folder>"}}));
        EXPECT_EQ(LogLines(), (Lines{"*ERR - Failed to unzip. (UnzipResult = " + std::to_string(c.answer) + ")",
                                     "       ZipPath = " + ZipPath(), "       DstPath = " + Folder()}));
    }
}

TEST_F(BridgeTest, TheLibraryGetsTheRecordsAsLaidOut)
{
    PlaceLibrary(FAKE_BESIDE_PATH);
    WriteBytes(ZipPath(), "0");
    ASSERT_TRUE(UnzipToFolder(ZipPath(), Folder(), nullptr));
    ASSERT_EQ(ReadBytes(Folder() + "/marker.txt"), "beside");

    // The option record: quiet level 2 at 12, folder structure 1 at 36, overwrite 1
    // at 40, the two path pointers at 64 and 72, every other byte 0.
    const std::string options = ReadBytes(Folder() + "/options.bin");
    ASSERT_EQ(options.size(), 80u);
    std::string expected(64, '\0');
    expected[12] = '\x02';
    expected[36] = '\x01';
    expected[40] = '\x01';
    EXPECT_EQ(options.substr(0, 64), expected);
    EXPECT_NE(options.substr(64, 8), std::string(8, '\0'));
    EXPECT_NE(options.substr(72, 8), std::string(8, '\0'));

    // The callback record: four functions at 0, 16, 24, 32; the slot at 8 and
    // everything from 40 on 0.
    const std::string callbacks = ReadBytes(Folder() + "/callbacks.bin");
    ASSERT_EQ(callbacks.size(), 88u);
    for (size_t at : {0u, 16u, 24u, 32u}) EXPECT_NE(callbacks.substr(at, 8), std::string(8, '\0')) << at;
    EXPECT_EQ(callbacks.substr(8, 8), std::string(8, '\0'));
    EXPECT_EQ(callbacks.substr(40), std::string(48, '\0'));

    // What the paths say and what the callbacks answer: print its length, replace 1,
    // password 1 without touching the buffer, message nothing.
    EXPECT_EQ(ReadBytes(Folder() + "/report.txt"),
              "counts=0,0 lists=null,null\n"
              "zip=" +
                  ZipPath() +
                  "\n"
                  "folder=" +
                  Folder() +
                  "\n"
                  "print=9\n"
                  "replace=1\n"
                  "password=1 buffer=unset\n"
                  "message=returned\n");
}

TEST_F(BridgeTest, AnyAnswerButZeroIsAFailure)
{
    PlaceLibrary(FAKE_BESIDE_PATH);
    const struct {
        const char* answer;
        bool ok;
    } cases[] = {{"0", true}, {"1", false}, {"-3", false}, {"80", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        std::remove(LogPath().c_str());
        WriteBytes(ZipPath(), c.answer);
        bool loaded = false;
        EXPECT_EQ(UnzipToFolder(ZipPath(), Folder(), &loaded), c.ok);
        EXPECT_TRUE(loaded);
        const std::string first = c.ok ? std::string("Unzip operation was succeeded.")
                                       : std::string("*ERR - Failed to unzip. (UnzipResult = ") + c.answer + ")";
        EXPECT_EQ(LogLines(), (Lines{first, "       ZipPath = " + ZipPath(), "       DstPath = " + Folder()}));
    }
}

TEST_F(BridgeTest, ALibraryWithoutTheEntryPointCountsAsLoaded)
{
    PlaceLibrary(STUB_LIBRARY_PATH);
    ASSERT_TRUE(WriteZip(ZipPath(), {{"price.tq3", "PRICE"}}));
    bool loaded = false;
    EXPECT_FALSE(UnzipToFolder(ZipPath(), Folder(), &loaded));
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(ListTree(Folder()).empty());
    EXPECT_EQ(LogLines(),
              (Lines{"*ERR - Failed to GetProcAddress of Unzip32.dll.", "       Path = " + LibraryBesideProgram()}));
}

TEST_F(BridgeTest, WithoutALibraryNothingIsLoaded)
{
    // A machine that has one on its search path cannot show this.
    if (platform::SharedLibrary("UNZIP32.so").IsLoaded()) GTEST_SKIP() << "UNZIP32.so is on the loader's search path";
    ASSERT_TRUE(WriteZip(ZipPath(), {{"price.tq3", "PRICE"}}));
    const struct {
        const char* what;
        const char* besideProgram; // null: no file there
    } cases[] = {{"no file", nullptr}, {"a file that is no library", "not a shared object"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(LogPath().c_str());
        if (c.besideProgram != nullptr) WriteBytes(LibraryBesideProgram(), c.besideProgram);
        bool loaded = true;
        EXPECT_FALSE(UnzipToFolder(ZipPath(), Folder(), &loaded));
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(ListTree(Folder()).empty());
        EXPECT_EQ(LogLines(), (Lines{"*ERR - Failed to load Unzip32.dll.", "       Path = " + LibraryBesideProgram()}));
        EXPECT_FALSE(UnzipToFolder(ZipPath(), Folder(), nullptr));
    }
}

} // namespace
} // namespace unziptest
