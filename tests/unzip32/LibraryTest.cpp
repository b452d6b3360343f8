// The built UNZIP32.so through its one export: what it exports, the requests it
// refuses, the options of the record, and the default bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FolderTree.h"
#include "TestRoot.h"
#include "ZipFiles.h"
#include "platform/process/SharedLibrary.h"
#include "unzip32/UnzipRecords.h"

namespace unziptest {
namespace {

// Each test loads the built library and binds its single export. A failed load or bind stops the
// test in SetUp, and the loader's error is shown when the load fails.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        module_ = platform::SharedLibrary(UNZIP32_PATH);
        ASSERT_TRUE(module_.IsLoaded()) << module_.LoadError();
        ASSERT_TRUE(module_.Bind("Wiz_SingleEntryUnzip", unzip_));
        ASSERT_TRUE(harness::MakeDirectories(Folder()));
        options_.quietLevel = 2;
        options_.keepFolders = 1;
        options_.overwriteAll = 1;
        // options_ holds raw pointers into zipPath_ and folder_, which stay valid because both
        // strings live as long as the fixture.
        options_.zipPath = zipPath_.c_str();
        options_.folder = folder_.c_str();
    }
    void TearDown() override { module_.Unload(); }

    const std::string& Folder() const { return folder_; }
    const std::string& ZipPath() const { return zipPath_; }
    // Unzip always asks for the whole archive: zero counts and null include and exclude lists.
    int Unzip(UnzipCallbacks* callbacks = nullptr) { return unzip_(0, nullptr, 0, nullptr, &options_, callbacks); }

    // root_ must be declared before zipPath_ and folder_, because members initialise in
    // declaration order and both strings are built from root_.
    harness::TestRoot root_;
    std::string zipPath_ = root_.Path() + "/in.tqz";
    std::string folder_ = root_.TempDir() + "/out_tmp";
    platform::SharedLibrary module_;
    UnzipSingleEntryFn unzip_ = nullptr;
    UnzipOptions options_{};
};

TEST_F(LibraryTest, OnlyTheEntryPointIsExported)
{
    // Internal C++ functions of the library must not be reachable by name. A null symbol lookup
    // shows that only the C entry point is exported.
    EXPECT_EQ(module_.Symbol("_ZN5unzip7ExtractERKNS_14ExtractRequestE"), nullptr);
    EXPECT_EQ(module_.Symbol(
                  "_ZN5unzip15ParseMemberNameERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEPNS_10MemberPathE"),
              nullptr);
}

TEST_F(LibraryTest, RequestsForLessThanTheWholeArchiveOrWithoutPathsAreRefused)
{
    ASSERT_TRUE(WriteZip(ZipPath(), {{"a.tq3", "A"}}));
    char member[] = "a.tq3";
    char* list[] = {member, nullptr};
    // Each call breaks one rule: a member list, an exclude list, no options, no zip path, no
    // folder, or an empty folder. Every one returns kUnzipBadRequest.
    EXPECT_EQ(unzip_(1, list, 0, nullptr, &options_, nullptr), kUnzipBadRequest);
    EXPECT_EQ(unzip_(0, list, 0, nullptr, &options_, nullptr), kUnzipBadRequest);
    EXPECT_EQ(unzip_(0, nullptr, 1, list, &options_, nullptr), kUnzipBadRequest);
    EXPECT_EQ(unzip_(0, nullptr, 0, nullptr, nullptr, nullptr), kUnzipBadRequest);
    UnzipOptions noZip = options_;
    noZip.zipPath = nullptr;
    EXPECT_EQ(unzip_(0, nullptr, 0, nullptr, &noZip, nullptr), kUnzipBadRequest);
    UnzipOptions noFolder = options_;
    noFolder.folder = nullptr;
    EXPECT_EQ(unzip_(0, nullptr, 0, nullptr, &noFolder, nullptr), kUnzipBadRequest);
    UnzipOptions emptyFolder = options_;
    emptyFolder.folder = "";
    EXPECT_EQ(unzip_(0, nullptr, 0, nullptr, &emptyFolder, nullptr), kUnzipBadRequest);
    // Refused requests write nothing into the output folder.
    EXPECT_TRUE(ListTree(Folder()).empty());
}

// A replace callback that answers 0 keeps the existing file, as the next step shows.
int32_t KeepExisting(char*) { return 0; }

TEST_F(LibraryTest, TheRecordsOptionsAreHonoured)
{
    ASSERT_TRUE(WriteZip(ZipPath(), {{"sub/a.tq3", "new"}, {"b.tq3", "B"}}));
    // Without callbacks, every file replaced, folders kept.
    EXPECT_EQ(Unzip(), kUnzipOk);
    EXPECT_EQ(ListTree(Folder()), (Tree{{"b.tq3", "B"}, {"sub", "<folder>"}, {"sub/a.tq3", "new"}}));

    // Asked before replacing, and told no.
    WriteBytes(Folder() + "/sub/a.tq3", "old");
    // With overwriteAll cleared, the library asks the replace callback before it overwrites a
    // file.
    options_.overwriteAll = 0;
    UnzipCallbacks callbacks{};
    callbacks.replace = KeepExisting;
    EXPECT_EQ(Unzip(&callbacks), kUnzipOk);
    EXPECT_EQ(ReadBytes(Folder() + "/sub/a.tq3"), "old");

    // Without the archive's folders.
    harness::RemoveTree(Folder());
    options_.overwriteAll = 1;
    // With keepFolders cleared, sub/a.tq3 is written flat as a.tq3.
    options_.keepFolders = 0;
    EXPECT_EQ(Unzip(), kUnzipOk);
    EXPECT_EQ(ListTree(Folder()), (Tree{{"a.tq3", "new"}, {"b.tq3", "B"}}));
}

TEST_F(LibraryTest, TheMemberCountIsBoundedAt4096)
{
    // 4096 members extract in full. At 4097 the archive is refused with kUnzipTooLarge and the
    // folder stays empty.
    for (size_t count : {size_t{4096}, size_t{4097}}) {
        SCOPED_TRACE(count);
        harness::RemoveTree(Folder());
        std::vector<ZipMember> members;
        for (size_t i = 0; i < count; ++i) members.push_back({"m" + std::to_string(i), ""});
        ASSERT_TRUE(WriteZip(ZipPath(), members));
        if (count == 4096) {
            EXPECT_EQ(Unzip(), kUnzipOk);
            EXPECT_EQ(ListTree(Folder()).size(), 4096u);
        } else {
            EXPECT_EQ(Unzip(), kUnzipTooLarge);
            EXPECT_TRUE(ListTree(Folder()).empty());
        }
    }
}

TEST_F(LibraryTest, TheTotalSizeIsBoundedAt256MiB)
{
    // The headers claim the size; the data is far shorter. Up to the bound the
    // archive passes its check and fails on reading the member; beyond it, it is
    // refused before anything is read.
    const struct {
        uint32_t stated;
        int answer;
    } cases[] = {{0x10000000u, kUnzipBadArchive}, {0x10000001u, kUnzipTooLarge}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stated);
        ASSERT_TRUE(WriteZip(ZipPath(), {{"a.tq3", std::string(100, 'A')}}));
        // The local and central headers both carry the false size, so the archive still agrees
        // with itself.
        PatchStatedSizes(ZipPath(), c.stated);
        EXPECT_EQ(Unzip(), c.answer);
        EXPECT_TRUE(ListTree(Folder()).empty());
    }
}

} // namespace
} // namespace unziptest
