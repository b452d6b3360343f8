// The extraction core on archives written with libzip (and patched by hand): what
// lands in the folder, the options, and every way an archive can try to write
// outside the folder or beyond the bounds. Refused archives write nothing at all.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "FolderTree.h"
#include "TestRoot.h"
#include "ZipFiles.h"
#include "unzip32/ZipExtractor.h"

namespace unziptest {
namespace {

// Each test gets a fresh harness root holding the destination two levels down and a sibling
// "outside" folder, so a refused archive can be shown to write nothing by listing both trees as
// empty.
class ZipExtractorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both folders exist before the test body, so "nothing written" is checked against an
        // empty tree rather than a missing path.
        ASSERT_TRUE(harness::MakeDirectories(Dest()));
        ASSERT_TRUE(harness::MakeDirectories(Outside()));
    }

    // Dest sits under tmp, so tests can check that tmp holds only it and that a one-level missing
    // folder beside it gets made.
    std::string Dest() const { return root_.Path() + "/tmp/beb1_tmp"; }
    std::string Outside() const { return root_.Path() + "/outside"; }
    std::string Zip() const { return root_.Path() + "/in.zip"; }

    // Builds the default request naming the test archive and the destination; tests change only
    // the field under test, so every other field keeps ExtractRequest's defaults.
    unzip::ExtractRequest Request() const
    {
        unzip::ExtractRequest request;
        request.zipPath = Zip();
        request.folder = Dest();
        return request;
    }

    // A failed archive write is only recorded, not fatal, so extraction still runs on whatever
    // file is there and its answer is compared too.
    UnzipAnswer ExtractMembers(const std::vector<ZipMember>& members)
    {
        EXPECT_TRUE(WriteZip(Zip(), members));
        return unzip::Extract(Request());
    }

    harness::TestRoot root_;
};

// Deterministic bytes: a 32-bit state is multiplied and offset each step, wrapping modulo 2^32,
// and its top 8 bits become the next char, so every run compares the same content.
std::string Pattern(size_t size)
{
    std::string s(size, '\0');
    uint32_t x = 12345;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

TEST_F(ZipExtractorTest, MembersLandWithTheirFoldersAndContent)
{
    const std::string big = Pattern(200 * 1024 + 17); // several read chunks
    ASSERT_EQ(ExtractMembers({{"a.tq3", "AAA"},
                              {"sub/b.tq3", "BB", ZipMember::File, 0, true},
                              {"sub/deep/c.tq3", big},
                              {"empty", "", ZipMember::Folder},
                              {"zero.tq3", ""}}),
              kUnzipOk);
    // Folders show as "<folder>"; sub/deep has no member of its own and is made from c.tq3's path,
    // while the empty folder member and the zero-byte file still appear.
    EXPECT_EQ(ListTree(Dest()), (Tree{{"a.tq3", "AAA"},
                                      {"sub", "<folder>"},
                                      {"sub/b.tq3", "BB"},
                                      {"sub/deep", "<folder>"},
                                      {"sub/deep/c.tq3", big},
                                      {"empty", "<folder>"},
                                      {"zero.tq3", ""}}));
    // Only the permission bits are compared, masked with 0777: files come out 0600, folders 0700.
    struct stat st;
    ASSERT_EQ(::stat((Dest() + "/a.tq3").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((Dest() + "/sub").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ZipExtractorTest, EmptyArchiveWritesNothing)
{
    // Only the end record: signature, then 18 bytes of zero (no members, no comment).
    WriteBytes(Zip(), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    // An archive with no members is a success, not a damaged archive, and creates nothing.
    EXPECT_EQ(unzip::Extract(Request()), kUnzipOk);
    EXPECT_TRUE(ListTree(Dest()).empty());
}

// A plain function pointer carries no state, so the callbacks record their calls here and each
// case resets these before extracting.
int g_replaceCalls = 0;
std::string g_replaceName;
// A nonzero answer lets the existing file be replaced, as the "asked, yes" case expects "new";
// ReplaceNo's zero keeps "old".
int32_t ReplaceYes(char* name)
{
    ++g_replaceCalls;
    g_replaceName = name;
    return 1;
}
int32_t ReplaceNo(char* name)
{
    ++g_replaceCalls;
    g_replaceName = name;
    return 0;
}

TEST_F(ZipExtractorTest, ExistingFilesFollowTheOverwriteOptions)
{
    struct Case {
        const char* what;
        bool overwriteAll;
        UnzipReplaceFn replace;
        const char* expected;
        int calls;
    };
    // overwriteAll replaces without asking even with a callback that would say no; otherwise the
    // callback is asked once per existing file, and without one the old file stays; b.tq3 has
    // nothing to replace, so it is written in every case.
    const Case cases[] = {
        {"overwrite all", true, ReplaceNo, "new", 0},
        {"asked, yes", false, ReplaceYes, "new", 1},
        {"asked, no", false, ReplaceNo, "old", 1},
        {"nobody to ask", false, nullptr, "old", 0},
    };
    ASSERT_TRUE(WriteZip(Zip(), {{"sub/a.tq3", "new"}, {"b.tq3", "fresh"}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case may have replaced sub/a.tq3, so each case rebuilds the destination
        // with only the old file in it.
        harness::RemoveTree(Dest());
        ASSERT_TRUE(harness::MakeDirectories(Dest() + "/sub"));
        WriteBytes(Dest() + "/sub/a.tq3", "old");
        g_replaceCalls = 0;
        g_replaceName.clear();
        unzip::ExtractRequest request = Request();
        request.overwriteAll = c.overwriteAll;
        request.replace = c.replace;
        EXPECT_EQ(unzip::Extract(request), kUnzipOk);
        EXPECT_EQ(ReadBytes(Dest() + "/sub/a.tq3"), c.expected);
        EXPECT_EQ(ReadBytes(Dest() + "/b.tq3"), "fresh");
        EXPECT_EQ(g_replaceCalls, c.calls);
        if (c.calls > 0) {
            // The callback gets the bare file name, "a.tq3", not the member's "sub/a.tq3".
            EXPECT_EQ(g_replaceName, "a.tq3");
        }
    }
}

// The archive's own file system knew one file per name in any letter case: the
// member later in the archive replaces the earlier one and keeps its spelling.
TEST_F(ZipExtractorTest, NamesDifferingOnlyInCaseAreOneFile)
{
    // Expected: label.tq3 and LABEL.TQ3 end as one file holding "second" under the first spelling;
    // Sub and SUB are one folder, so b.tq3 lands in Sub; labels.tq3 differs by a letter and stays
    // separate.
    ASSERT_TRUE(WriteZip(Zip(), {{"label.tq3", "first"},
                                 {"Sub/a.tq3", "A"},
                                 {"LABEL.TQ3", "second"},
                                 {"sub/A.TQ3", "a again"},
                                 {"SUB/b.tq3", "B"},
                                 {"labels.tq3", "other"}}));
    EXPECT_EQ(unzip::Extract(Request()), kUnzipOk);
    EXPECT_EQ(ListTree(Dest()), (Tree{{"label.tq3", "second"},
                                      {"Sub", "<folder>"},
                                      {"Sub/a.tq3", "a again"},
                                      {"Sub/b.tq3", "B"},
                                      {"labels.tq3", "other"}}));

    // Asked about, the later member is asked for under the name on disk.
    harness::RemoveTree(Dest());
    ASSERT_TRUE(harness::MakeDirectories(Dest()));
    g_replaceCalls = 0;
    unzip::ExtractRequest request = Request();
    request.overwriteAll = false;
    request.replace = ReplaceNo;
    EXPECT_EQ(unzip::Extract(request), kUnzipOk);
    // The destination starts empty, so both calls come from collisions inside the archive
    // (LABEL.TQ3 and sub/A.TQ3); refusing them leaves the first members' bytes.
    EXPECT_EQ(g_replaceCalls, 2);
    EXPECT_EQ(ReadBytes(Dest() + "/label.tq3"), "first");
    EXPECT_EQ(ReadBytes(Dest() + "/Sub/a.tq3"), "A");
}

TEST_F(ZipExtractorTest, WithoutFoldersEveryFileLandsInTheFolder)
{
    // With keepFolders off, folder parts of names are dropped and the folder member "other"
    // produces nothing at all.
    ASSERT_TRUE(WriteZip(Zip(), {{"sub/a.tq3", "A"}, {"other", "", ZipMember::Folder}, {"x/y/b.tq3", "B"}}));
    unzip::ExtractRequest request = Request();
    request.keepFolders = false;
    EXPECT_EQ(unzip::Extract(request), kUnzipOk);
    EXPECT_EQ(ListTree(Dest()), (Tree{{"a.tq3", "A"}, {"b.tq3", "B"}}));
}

TEST_F(ZipExtractorTest, NamesOutsideTheFolderRefuseTheWholeArchive)
{
    const std::string absolute = Outside() + "/abs.tq3";
    // Relative climbs with either separator, a climb that re-enters through the outside folder, an
    // absolute path into it, and a drive prefix.
    const std::string names[] = {
        "../evil.tq3", "sub/../../evil.tq3", "..\\evil.tq3", "sub/../../outside/evil.tq3", absolute, "C:evil.tq3",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // A harmless member first: it must not be written either.
        EXPECT_EQ(ExtractMembers({{"first.tq3", "1"}, {name, "evil"}}), kUnzipUnsafeMember);
        EXPECT_TRUE(ListTree(Dest()).empty());
        EXPECT_TRUE(ListTree(Outside()).empty());
        // tmp must hold exactly beb1_tmp, so a "../" from the destination created no sibling.
        EXPECT_TRUE(ListTree(root_.Path() + "/tmp") == (Tree{{"beb1_tmp", "<folder>"}}));
    }
}

TEST_F(ZipExtractorTest, LinkAndSpecialMembersAreRefused)
{
    // Each type goes into the member's mode bits; "../outside" is the content a link member would
    // use as its target.
    const uint32_t types[] = {S_IFLNK, S_IFIFO, S_IFCHR, S_IFBLK, S_IFSOCK};
    for (uint32_t type : types) {
        SCOPED_TRACE(type);
        EXPECT_EQ(ExtractMembers({{"first.tq3", "1"}, {"node", "../outside", ZipMember::File, type}}),
                  kUnzipUnsafeMember);
        EXPECT_TRUE(ListTree(Dest()).empty());
    }
}

TEST_F(ZipExtractorTest, AFolderMarkedAsSuchWithoutItsSlashIsMadeAsAFolder)
{
    // The S_IFDIR mode alone, with no trailing slash, makes "made" a folder, and the next member
    // is written inside it.
    EXPECT_EQ(ExtractMembers({{"made", "", ZipMember::File, S_IFDIR}, {"made/a.tq3", "A"}}), kUnzipOk);
    EXPECT_EQ(ListTree(Dest()), (Tree{{"made", "<folder>"}, {"made/a.tq3", "A"}}));
}

TEST_F(ZipExtractorTest, LinksAlreadyInTheFolderAreNeverFollowed)
{
    // A folder on the way that is a link ends the extraction.
    ASSERT_EQ(::symlink(Outside().c_str(), (Dest() + "/sub").c_str()), 0);
    // The link points at Outside, which must stay empty, so nothing was written through it.
    EXPECT_EQ(ExtractMembers({{"sub/evil.tq3", "evil"}}), kUnzipUnsafeMember);
    EXPECT_TRUE(ListTree(Outside()).empty());

    // A file that is a link is replaced as a link; its target keeps its bytes.
    WriteBytes(Outside() + "/target.txt", "keep");
    ASSERT_EQ(::symlink((Outside() + "/target.txt").c_str(), (Dest() + "/a.tq3").c_str()), 0);
    // The link itself is replaced by a regular file, leaving the file it pointed to unchanged.
    EXPECT_EQ(ExtractMembers({{"a.tq3", "new"}}), kUnzipOk);
    EXPECT_EQ(ListTree(Outside()), (Tree{{"target.txt", "keep"}}));
    // ListTree shows links as "-> target" without following them; the sub link from the first part
    // is still there.
    EXPECT_EQ(ListTree(Dest()), (Tree{{"a.tq3", "new"}, {"sub", "-> " + Outside()}}));
}

TEST_F(ZipExtractorTest, ADestinationThatIsALinkIsRefused)
{
    const std::string linked = root_.Path() + "/tmp/linked";
    ASSERT_EQ(::symlink(Outside().c_str(), linked.c_str()), 0);
    ASSERT_TRUE(WriteZip(Zip(), {{"a.tq3", "A"}}));
    // Trailing slashes must not hide the link: each of the three spellings is refused and Outside
    // stays empty.
    for (const std::string& folder : {linked, linked + "/", linked + "//"}) {
        SCOPED_TRACE(folder);
        unzip::ExtractRequest request = Request();
        request.folder = folder;
        EXPECT_EQ(unzip::Extract(request), kUnzipUnsafeMember);
        EXPECT_TRUE(ListTree(Outside()).empty());
    }
}

TEST_F(ZipExtractorTest, DestinationFolders)
{
    ASSERT_TRUE(WriteZip(Zip(), {{"sub/a.tq3", "A"}}));
    unzip::ExtractRequest request = Request();

    // One missing level is made.
    request.folder = root_.Path() + "/tmp/fresh";
    // tmp already exists, so only "fresh" is made; the next case shows a trailing slash is
    // accepted too.
    EXPECT_EQ(unzip::Extract(request), kUnzipOk);
    EXPECT_EQ(ReadBytes(request.folder + "/sub/a.tq3"), "A");
    request.folder = root_.Path() + "/tmp/fresh2/";
    EXPECT_EQ(unzip::Extract(request), kUnzipOk);
    EXPECT_EQ(ReadBytes(root_.Path() + "/tmp/fresh2/sub/a.tq3"), "A");

    // More are not.
    request.folder = root_.Path() + "/tmp/no/such";
    // Two missing levels fail as a write error, and the upper level "no" is not left behind.
    EXPECT_EQ(unzip::Extract(request), kUnzipWriteFailed);
    EXPECT_FALSE(root_.Exists(root_.Path() + "/tmp/no"));

    // A file where the member's folder would go, a folder where its file would go.
    request.folder = Dest();
    // A file named sub blocks the member's folder: the write fails and the file keeps its bytes.
    WriteBytes(Dest() + "/sub", "file");
    EXPECT_EQ(unzip::Extract(request), kUnzipWriteFailed);
    EXPECT_EQ(ReadBytes(Dest() + "/sub"), "file");
    ::unlink((Dest() + "/sub").c_str());
    // A folder at the member's file path fails the write and is not removed.
    ASSERT_TRUE(harness::MakeDirectories(Dest() + "/sub/a.tq3"));
    EXPECT_EQ(unzip::Extract(request), kUnzipWriteFailed);
    EXPECT_EQ(ListTree(Dest()), (Tree{{"sub", "<folder>"}, {"sub/a.tq3", "<folder>"}}));
}

TEST_F(ZipExtractorTest, MemberCountAndTotalSizeAreBounded)
{
    struct Case {
        const char* what;
        std::vector<ZipMember> members;
        UnzipAnswer expected;
    };
    // Limits are 3 members and 10 bytes; reaching each exactly passes (3 members, 4 + 6 + 0 = 10
    // bytes), while 4 members, 4 + 7 = 11 bytes, or a single 11-byte member are refused.
    const Case cases[] = {
        {"3 members, 10 bytes", {{"a", "1234"}, {"b", "123456"}, {"c", ""}}, kUnzipOk},
        {"4 members", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}, kUnzipTooLarge},
        // Folders count as members.
        {"3 members and a folder", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"f", "", ZipMember::Folder}}, kUnzipTooLarge},
        {"11 bytes", {{"a", "1234"}, {"b", "1234567"}}, kUnzipTooLarge},
        {"one member of 11 bytes", {{"a", "12345678901"}}, kUnzipTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        harness::RemoveTree(Dest());
        ASSERT_TRUE(WriteZip(Zip(), c.members));
        unzip::ExtractRequest request = Request();
        request.maxMembers = 3;
        request.maxTotalBytes = 10;
        EXPECT_EQ(unzip::Extract(request), c.expected);
        // A refused archive leaves the destination empty, so the limits are applied before any
        // member is written.
        if (c.expected != kUnzipOk) {
            EXPECT_TRUE(ListTree(Dest()).empty());
        }
    }
}

// A member `depth` folders down: "d/d/.../name".
std::string Nested(size_t depth, const std::string& name)
{
    // Nested(2, "x") gives "d/d/x".
    std::string path;
    for (size_t i = 0; i < depth; ++i) path += "d/";
    return path + name;
}

TEST_F(ZipExtractorTest, MembersLieNoDeeperThanEightFolders)
{
    struct Case {
        const char* what;
        std::vector<ZipMember> members;
        UnzipAnswer expected;
    };
    // Depth counts folders above the file, not the file itself; Nested(7, "d/") names a folder
    // that is itself the eighth level.
    const Case cases[] = {
        {"a file in 8 folders", {{Nested(8, "a.tq3"), "1"}}, kUnzipOk},
        {"a file in 9 folders", {{Nested(9, "a.tq3"), "1"}}, kUnzipTooLarge},
        {"a folder member 8 deep", {{Nested(7, "d/"), "", ZipMember::Folder}}, kUnzipOk},
        {"a folder member 9 deep", {{Nested(8, "d/"), "", ZipMember::Folder}}, kUnzipTooLarge},
        // Empty and "." components are no folders; backslashes separate.
        {"8 folders written loosely", {{"d//./d/d/d\\d/d/d/d/a.tq3", "1"}}, kUnzipOk},
        {"9 folders behind backslashes", {{"d\\d\\d\\d\\d\\d\\d\\d\\d\\a.tq3", "1"}}, kUnzipTooLarge},
        // A flat file first: nothing is written before the deep one is seen.
        {"a flat file, then 1,500 folders", {{"flat.tq3", "1"}, {Nested(1500, "a.tq3"), "1"}}, kUnzipTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        harness::RemoveTree(Dest());
        // Dest is removed before each case, and ExtractMembers writes into it directly.
        EXPECT_EQ(ExtractMembers(c.members), c.expected);
        if (c.expected != kUnzipOk) {
            EXPECT_TRUE(ListTree(Dest()).empty());
        }
    }
}

// Caps the size of any file the process writes, so that writing past the cap shows
// as a failed write (EFBIG) instead of a signal.
class ScopedFileSizeCap {
public:
    // Saves the current limit and the old SIGXFSZ handler, ignores that signal, and lowers only
    // the soft limit; unignored, the signal would end the test process.
    explicit ScopedFileSizeCap(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit cap = saved_;
        cap.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &cap);
    }
    // Puts back the saved limit and the saved handler.
    ~ScopedFileSizeCap()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

TEST_F(ZipExtractorTest, AMemberIsReadNoFurtherThanItsStatedSize)
{
    // Data that deflates well; the headers then claim another size. The big one would
    // pass the file size cap if it were written out past its claim.
    const struct {
        size_t real;
        uint32_t stated;
    } cases[] = {{1000, 10}, {1000, 2000}, {4 * 1024 * 1024, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.real) + " bytes stated as " + std::to_string(c.stated));
        ASSERT_TRUE(WriteZip(Zip(), {{"a.tq3", std::string(c.real, 'A')}}));
        PatchStatedSizes(Zip(), c.stated);
        UnzipAnswer answer;
        {
            // The cap spans only the extraction, so writing the archive above and the checks below
            // are unaffected.
            ScopedFileSizeCap cap(1024 * 1024);
            answer = unzip::Extract(Request());
        }
        // Both too much and too little data give a bad archive, and no partial a.tq3 is left.
        EXPECT_EQ(answer, kUnzipBadArchive);
        EXPECT_FALSE(root_.Exists(Dest() + "/a.tq3"));
    }
}

TEST_F(ZipExtractorTest, DamagedArchivesFail)
{
    ASSERT_TRUE(WriteZip(Zip(), {{"a.tq3", "HELLOHELLO", ZipMember::File, 0, true}, {"b.tq3", "B"}}));
    const std::string good = ReadBytes(Zip());
    std::string flipped = good;
    const size_t data = flipped.find("HELLOHELLO");
    ASSERT_NE(data, std::string::npos);
    // Changes the fourth byte of the member's data, so the bytes no longer match what the archive
    // recorded while its structure stays intact.
    flipped[data + 3] = 'X';

    struct Case {
        const char* what;
        std::string bytes;
    };
    // Text, an empty file, a truncated archive, an end record missing its last 5 bytes, and the
    // changed byte all give kUnzipBadArchive.
    const Case cases[] = {
        {"not a zip", "this is no archive at all, just text"},
        {"empty file", ""},
        {"first half", good.substr(0, good.size() / 2)},
        {"end record cut off", good.substr(0, good.size() - 5)},
        {"data byte changed", flipped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        harness::RemoveTree(Dest());
        WriteBytes(Zip(), c.bytes);
        EXPECT_EQ(unzip::Extract(Request()), kUnzipBadArchive);
        EXPECT_FALSE(root_.Exists(Dest() + "/a.tq3"));
    }

    // A missing archive and a path that is a folder are reported as bad archives too.
    unzip::ExtractRequest request = Request();
    request.zipPath = root_.Path() + "/missing.zip";
    EXPECT_EQ(unzip::Extract(request), kUnzipBadArchive);
    request.zipPath = Outside();
    EXPECT_EQ(unzip::Extract(request), kUnzipBadArchive);
}

TEST_F(ZipExtractorTest, EncryptedMembersAreRefused)
{
    // Skipped when this libzip build cannot write traditional PKWARE encryption.
    if (zip_encryption_method_supported(ZIP_EM_TRAD_PKWARE, 1) == 0) GTEST_SKIP() << "libzip cannot encrypt";
    // The plain member first must not be written either: one encrypted member refuses the whole
    // archive.
    EXPECT_EQ(ExtractMembers({{"a.tq3", "plain"}, {"b.tq3", "secret", ZipMember::File, 0, false, true}}),
              kUnzipEncrypted);
    EXPECT_TRUE(ListTree(Dest()).empty());
}

TEST_F(ZipExtractorTest, ARequestWithoutPathsIsRefused)
{
    // The request is rebuilt between checks, so each time exactly one path is empty.
    unzip::ExtractRequest request = Request();
    request.zipPath.clear();
    EXPECT_EQ(unzip::Extract(request), kUnzipBadRequest);
    request = Request();
    request.folder.clear();
    EXPECT_EQ(unzip::Extract(request), kUnzipBadRequest);
}

} // namespace
} // namespace unziptest
