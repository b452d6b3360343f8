// Model data files: what one file adds to the paper table, and which of the
// build's files the initialisation finds in the driver folder.
#include "LayoutTestSupport.h"

#include "core/ConverterState.h"
#include "layout/reader/ModelDataFile.h"
#include "layout/reader/PaperTbl.h"

#include "converter/api/ConverterExports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace {

using lyftest::Bytes;
using lyftest::Concat;
using lyftest::ModelFile;
using lyftest::Papers;

// The paper ids the table holds, in table order, read back through lookups.
std::vector<int32_t> TableIds(std::initializer_list<int32_t> candidates)
{
    // The vector is sized to the entry count and filled with -1. Each candidate that is found
    // writes its id into the slot of its table index. An unknown id also reports index 0, so only
    // a nonzero print width counts as found, and a candidate whose paper has width 0 would be
    // missed.
    std::vector<int32_t> ids(static_cast<size_t>(CPaperTbl::GetEntryCount()), -1);
    for (int32_t id : candidates) {
        const CPaperTbl p(id);
        if (p.GetPrintWidth() != 0) ids.at(static_cast<size_t>(p.GetIndex())) = id;
    }
    return ids;
}

class ModelDataFileTest : public testing::Test {
protected:
    // The paper table is shared by the whole process, so each test starts and ends with it reset.
    void SetUp() override { ResetConverterState(); }
    void TearDown() override { ResetConverterState(); }
    lyftest::TempFolder dir{"lyfread-"};
};

// A file holds at most one upper-case marker, EEEE or JJJJ, then the command bytes 1B 69 55 77, a
// count byte N, and N records of 127 bytes each. It is read only if at least N whole records
// follow. Extra bytes after them are ignored, and a smaller N reads just the first N.
// LoadModelData returns true for every file it could open, even when it took no records.
TEST_F(ModelDataFileTest, OneFileAddsItsRecordsOnlyWhenWellFormed)
{
    const Bytes two = lyftest::FileRecords(Papers({1, 2}));
    // 254 bytes are two records of 127 bytes each.
    ASSERT_EQ(254u, two.size());
    struct Case {
        const char* name;
        Bytes content;
        std::vector<int32_t> ids;
    };
    const Case cases[] = {
        {"marker EEEE", Concat({{'E', 'E', 'E', 'E', 0x1B, 0x69, 0x55, 0x77, 2}, two}), {1, 2}},
        {"marker JJJJ", Concat({{'J', 'J', 'J', 'J', 0x1B, 0x69, 0x55, 0x77, 2}, two}), {1, 2}},
        {"no marker", Concat({{0x1B, 0x69, 0x55, 0x77, 2}, two}), {1, 2}},
        {"bytes after the records", Concat({{0x1B, 0x69, 0x55, 0x77, 2}, two, Bytes(127, 0x33)}), {1, 2}},
        {"count below the records", Concat({{0x1B, 0x69, 0x55, 0x77, 1}, two}), {1}},
        {"wrong command", Concat({{0x1B, 0x69, 0x55, 0x78, 2}, two}), {}},
        {"marker in lower case", Concat({{'e', 'e', 'e', 'e', 0x1B, 0x69, 0x55, 0x77, 2}, two}), {}},
        {"two markers", Concat({{'E', 'E', 'E', 'E', 'J', 'J', 'J', 'J', 0x1B, 0x69, 0x55, 0x77, 2}, two}), {}},
        {"N = 3, 300 bytes", Concat({{0x1B, 0x69, 0x55, 0x77, 3}, two, Bytes(46, 0)}), {}},
        {"one byte short", Concat({{0x1B, 0x69, 0x55, 0x77, 2}, Bytes(two.begin(), two.end() - 1)}), {}},
        {"no count byte", {0x1B, 0x69, 0x55, 0x77}, {}},
        {"N = 0", {0x1B, 0x69, 0x55, 0x77, 0}, {}},
        {"marker alone", {'E', 'E', 'E', 'E', 0x1B, 0x69}, {}},
        {"three bytes", {0x1B, 0x69, 0x55}, {}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // LoadModelData merges into the table, so each case starts from an empty table.
        ResetConverterState();
        lyftest::WriteBytes(dir.File("model.bin"), c.content);
        EXPECT_TRUE(LoadModelData(dir.WideFile("model.bin")));
        EXPECT_EQ(c.ids, TableIds({1, 2}));
    }
}

// A false result means the file could not be opened: a missing file, a folder, a FIFO or an empty
// path. None of these adds a record.
TEST_F(ModelDataFileTest, AFileThatCannotBeOpenedIsNotFound)
{
    ::mkdir(dir.File("folder.bin").c_str(), 0700);
    ASSERT_EQ(0, ::mkfifo(dir.File("fifo.bin").c_str(), 0600));
    EXPECT_FALSE(LoadModelData(dir.WideFile("missing.bin")));
    EXPECT_FALSE(LoadModelData(dir.WideFile("folder.bin")));
    EXPECT_FALSE(LoadModelData(dir.WideFile("fifo.bin"))); // without a writer: no wait for one
    EXPECT_FALSE(LoadModelData(u""));
    EXPECT_EQ(0, CPaperTbl::GetEntryCount());
}

// The build's files in drivers/ and drivers/3/ of a system image of its own.
class DriverFolderTest : public ModelDataFileTest {
protected:
    void SetUp() override
    {
        ModelDataFileTest::SetUp();
        // drivers/3 is the version folder searched before drivers itself.
        ASSERT_NO_FATAL_FAILURE(system_.AddDriverFolder("3"));
    }
    void Put(const std::string& relative, const Bytes& content) { system_.AddDriverFile(relative, content); }
    const lyftest::SystemImageFolder system_{dir.Path()};
};

// For build 4537 each name is loaded in turn: TQt4537a.bin first, then TQt4537.bin. For each name,
// drivers/3 is tried before drivers, so the second file's paper 2, with width 222, replaces the
// first file's. A file that opens in 3/ ends the search for its name even if its records are
// unusable. A folder cannot be opened, so the search moves on past it.
TEST_F(DriverFolderTest, TheVersionFolderIsSearchedFirstForEachName)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, Bytes>> files;
        std::vector<int32_t> ids;           // table order
        int32_t widthOf2;                   // which file paper 2 came from
        bool folderInVersionFolder = false; // drivers/3/TQt4537a.bin is a folder
    };
    const Bytes first12 = ModelFile(Papers({1, 2}, 0x10));
    const Bytes second23 = ModelFile({{2, 0, 222, 0, 0, 0}, {3, 0, 3, 0, 0, 0}}, "EEEE");
    const Case cases[] = {
        {"both names in 3/", {{"3/TQt4537a.bin", first12}, {"3/TQt4537.bin", second23}}, {1, 2, 3}, 222},
        {"both names in the folder", {{"TQt4537a.bin", first12}, {"TQt4537.bin", second23}}, {1, 2, 3}, 222},
        {"one in each", {{"TQt4537a.bin", first12}, {"3/TQt4537.bin", second23}}, {1, 2, 3}, 222},
        {"first name only", {{"3/TQt4537a.bin", first12}}, {1, 2}, 4},
        {"second name only", {{"TQt4537.bin", second23}}, {2, 3}, 222},
        {"3/ wins over the folder", {{"3/TQt4537a.bin", first12}, {"TQt4537a.bin", ModelFile(Papers({9}))}}, {1, 2}, 4},
        {"an unusable file in 3/ still counts as found",
         {{"3/TQt4537a.bin", {0x1B, 0x69, 0x55, 0x78, 0}}, {"TQt4537a.bin", first12}},
         {},
         0},
        {"a folder in 3/ is passed over", {{"TQt4537a.bin", first12}}, {1, 2}, 4, true},
        {"other builds' files are not read", {{"3/TQt4637a.bin", first12}, {"TQt4637.bin", second23}}, {}, 0},
        {"no files", {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // The error_code form keeps remove_all from throwing when the folder is already gone.
        std::filesystem::remove_all(dir.File("drivers"), ignored); // each case from empty folders
        ASSERT_NO_FATAL_FAILURE(system_.AddDriverFolder("3"));
        if (c.folderInVersionFolder) {
            ASSERT_EQ(0, ::mkdir(system_.DriverFile("3/TQt4537a.bin").c_str(), 0700));
        }
        for (const auto& [path, content] : c.files) Put(path, content);

        CPaperTbl::AddRecords(lyftest::FileRecords(Papers({77})), 1); // an earlier load
        // Paper 77 appears in no expected list, so the loading empties the table before it reads
        // any file.
        LoadModelDataFiles();
        EXPECT_EQ(c.ids, TableIds({1, 2, 3, 9, 77}));
        EXPECT_EQ(c.widthOf2, CPaperTbl(2).GetPrintWidth());
    }
}

// Every initialisation reloads the table from the files as they are now. After the second call
// only paper 3 is left, from either the wide or the narrow entry point. Resetting the state
// empties the table again.
TEST_F(DriverFolderTest, InitializationLoadsTheTableEachTime)
{
    Put("3/TQt4537a.bin", ModelFile(Papers({1, 2})));
    EXPECT_EQ(1, InitializeW(u"4537"));
    EXPECT_EQ((std::vector<int32_t>{1, 2}), TableIds({1, 2, 3}));

    Put("3/TQt4537a.bin", ModelFile(Papers({3})));
    EXPECT_EQ(1, Initialize("4537"));
    EXPECT_EQ((std::vector<int32_t>{3}), TableIds({1, 2, 3}));

    ResetConverterState();
    EXPECT_EQ(0, CPaperTbl::GetEntryCount());
    EXPECT_EQ(0, CPaperTbl(3).GetPrintWidth());
}

} // namespace
