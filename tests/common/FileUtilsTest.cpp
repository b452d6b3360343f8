/*
 * Table-driven tests pin down the path helpers: matching an extension, splitting a path into
 * folder, base name and extension, existence checks, reading lines, listing a folder by extension,
 * removing a folder tree and making a temporary file. The string helpers run as plain tests. The
 * file system ones use the UtilitiesTest fixture, whose Root() writes, reads and names files for
 * each test. Each row prints its input on failure, so a failing case names itself.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "UtilitiesFixture.h"
#include "common/FileUtils.h"

namespace {

// Only the text after the last dot of the last path component counts. So 'items.csv.bak' fails and
// 'archive.bak.csv' passes, a dot in a folder name never matches under either separator, and a
// name that is the whole extension ('.csv') matches while the bare 'csv' does not.
TEST(HasFileExtension, ComparesTheLastExtensionWithAsciiCaseFolded)
{
    const struct {
        const char* path;
        const char* wanted;
        bool expected;
    } cases[] = {
        {"items.csv", ".csv", true},
        {"C:\\data\\ITEMS.CSV", ".csv", true},
        {"/home/u/Form.Tq3", ".tq3", true},
        {"items.csv.bak", ".csv", false},
        {"archive.bak.csv", ".csv", true},
        {"items.cs", ".csv", false},
        {"items.csvx", ".csv", false},
        {"csv", ".csv", false},
        {"items", ".csv", false},
        {"folder.csv/items", ".csv", false},
        {"folder.csv\\items", ".csv", false},
        {"items.", ".csv", false},
        {".csv", ".csv", true},
        {"", ".csv", false},
        // Only ASCII letters fold: bytes of other characters are compared as they are.
        {"items.\xC3\x89", ".\xC3\xA9", false},
        {"items.\xC3\xA9", ".\xC3\xA9", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasFileExtension(c.path, c.wanted), c.expected) << c.path << " ~ " << c.wanted;
}

// The folder keeps its trailing separator, so folder + base + extension rebuilds the input in
// every row. For example, 'C:\\data\\archive.tar.gz' splits at the last backslash and the last dot
// into 'C:\\data\\', 'archive.tar' and '.gz'. A dot inside a folder name gives no extension, and a
// leading dot makes the whole name the extension with an empty base.
TEST(PathSplitting, BothSeparatorsAndTheLastDot)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* base;
        const char* ext;
    } cases[] = {
        {"C:\\data\\a.rpk", "C:\\data\\", "a", ".rpk"},
        {"C:\\data\\archive.tar.gz", "C:\\data\\", "archive.tar", ".gz"},
        {"C:\\data\\README", "C:\\data\\", "README", ""},
        {"a.rpk", "", "a", ".rpk"},
        {"/home/u/x.TQ3", "/home/u/", "x", ".TQ3"},
        {"/home/u.d/file", "/home/u.d/", "file", ""},
        {"mixed/sub\\f.bin", "mixed/sub\\", "f", ".bin"},
        {"/folder/", "/folder/", "", ""},
        {".hidden", "", "", ".hidden"},
        {"name.", "", "name", "."},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFileFolder(c.path), c.folder) << c.path;
        EXPECT_EQ(GetFileBaseName(c.path), c.base) << c.path;
        EXPECT_EQ(GetFileExtension(c.path), c.ext) << c.path;
    }
}

using FileUtilsTest = UtilitiesTest;

// A folder counts as existing just as a file does; the empty path counts as absent.
TEST_F(FileUtilsTest, FileExistsForFilesAndFolders)
{
    Root().WriteFile("f.txt", "x");
    EXPECT_TRUE(FileExists(Root().PathOf("f.txt")));
    EXPECT_TRUE(FileExists(Root().Path()));
    EXPECT_FALSE(FileExists(Root().PathOf("missing")));
    EXPECT_FALSE(FileExists(""));
}

// Only LF ends a line, and a CR right before it is dropped. A lone CR stays in the text, a last
// line without an end is still returned, and a final line end adds no empty line. An embedded NUL
// is kept, so lines are not cut at it.
TEST_F(FileUtilsTest, ReadTextLinesDropsLineEnds)
{
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> lines;
    } cases[] = {
        {"crlf and last line without end", "a,b\r\nc", {"a,b", "c"}},
        {"lf", "one\ntwo\n", {"one", "two"}},
        {"empty lines kept", "a\n\nb\r\n\r\n", {"a", "", "b", ""}},
        {"lone CR is text", "a\rb\n", {"a\rb"}},
        {"empty file", "", {}},
        {"NUL inside", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
    };
    for (const Case& c : cases) {
        Root().WriteFile("lines.txt", c.content);
        EXPECT_EQ(ReadTextLines(Root().PathOf("lines.txt")), c.lines) << c.name;
    }
    // A missing file and a folder both give an empty list, the same result as an empty file.
    EXPECT_TRUE(ReadTextLines(Root().PathOf("missing.txt")).empty());
    EXPECT_TRUE(ReadTextLines(Root().Path()).empty());
}

// The wanted extension is given without a dot and matched in any letter case. A folder with a
// matching name is left out, while a link whose own name matches is listed even though its target
// is an .rpk file. 'd.tq3x' and the bare 'tq3' do not match.
TEST_F(FileUtilsTest, FindFilesByExtensionIgnoresCaseAndFolders)
{
    std::string dir = Root().PathOf("list");
    Root().WriteFile("list/b.tq3", "");
    Root().WriteFile("list/A.TQ3", "");
    Root().WriteFile("list/c.tq3/inside.tq3", ""); // a folder with a matching name
    Root().WriteFile("list/d.tq3x", "");
    Root().WriteFile("list/e.rpk", "");
    Root().WriteFile("list/tq3", "");
    ASSERT_EQ(symlink((dir + "/e.rpk").c_str(), (dir + "/link.tq3").c_str()), 0);
    EXPECT_EQ(FindFilesByExtension(dir, "tq3"), (std::vector<std::string>{"A.TQ3", "b.tq3", "link.tq3"}));
    EXPECT_EQ(FindFilesByExtension(dir, "RPK"), (std::vector<std::string>{"e.rpk"}));
    EXPECT_TRUE(FindFilesByExtension(dir, "csv").empty());
    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(FindFilesByExtension(Root().PathOf("missing"), "tq3").empty());
}

// Links inside the tree are removed as entries and not followed, so the file reached through
// 'tree/a/out' survives the removal.
TEST_F(FileUtilsTest, DeleteFolderTreeRemovesEverythingButWhatLinksPointAt)
{
    Root().WriteFile("tree/a/b/c.txt", "x");
    Root().WriteFile("tree/top.txt", "y");
    Root().WriteFile("keep/precious.txt", "data");
    ASSERT_EQ(symlink(Root().PathOf("keep").c_str(), Root().PathOf("tree/a/out").c_str()), 0);
    EXPECT_TRUE(DeleteFolderTree(Root().PathOf("tree")));
    EXPECT_FALSE(Root().Exists("tree"));
    EXPECT_EQ(Root().ReadFile("keep/precious.txt"), "data");

    // A folder already gone, the empty path and a plain file all return false, and the plain file
    // stays.
    EXPECT_FALSE(DeleteFolderTree(Root().PathOf("tree")));
    EXPECT_FALSE(DeleteFolderTree(""));
    Root().WriteFile("plain.txt", "z");
    EXPECT_FALSE(DeleteFolderTree(Root().PathOf("plain.txt")));
    EXPECT_TRUE(Root().Exists("plain.txt"));
    // A link to a folder is not a folder to empty.
    ASSERT_EQ(symlink(Root().PathOf("keep").c_str(), Root().PathOf("alias").c_str()), 0);
    // A trailing slash makes path lookup go through the link to the folder, so both spellings are
    // checked to be refused.
    EXPECT_FALSE(DeleteFolderTree(Root().PathOf("alias")));
    EXPECT_FALSE(DeleteFolderTree(Root().PathOf("alias") + "/"));
    EXPECT_EQ(Root().ReadFile("keep/precious.txt"), "data");
}

// Two calls give different paths, each naming an existing empty file, so the helper creates the
// file and does not just pick a name.
TEST_F(FileUtilsTest, TempFilePathIsANewEmptyBebFileInTheTemporaryFolder)
{
    std::string a = GetTempFilePath();
    std::string b = GetTempFilePath();
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(GetFileFolder(a), Root().TempDir() + "/");
    EXPECT_EQ(GetFileBaseName(a).rfind("beb", 0), 0u);
    EXPECT_EQ(GetFileExtension(a), ".tmp");
    struct stat st {};
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);

    // When the temporary folder named by TMPDIR is missing, the helper returns an empty path and
    // does not fall back to another folder.
    setenv("TMPDIR", Root().PathOf("no-such-folder").c_str(), 1);
    EXPECT_EQ(GetTempFilePath(), "");
}

} // namespace
