// The file list of /send_multiple_files: from a comma list or a ".csv" list file,
// and where bare names in it are looked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UtilitiesFixture.h"
#include "cli/SendFileList.h"

namespace {

using SendFileListTest = UtilitiesTest;

TEST_F(SendFileListTest, CommaListItemsNameTheWorkingFoldersFileElseTheProgramFolders)
{
    Root().WriteFile(WorkingFolder() + "a.rpk", "here");
    Root().WriteFile(ProgramFolder() + "a.rpk", "there");
    std::vector<std::string> list{"stale"};
    TriedPaths tried;
    EXPECT_EQ(BuildSendFileList("a.rpk,\"x,y.tq3\", b.bin,/d/c.bin,", &list, &tried), -1);
    EXPECT_EQ(list, (std::vector<std::string>{WorkingFolder() + "a.rpk", ProgramFolder() + "x,y.tq3",
                                              ProgramFolder() + " b.bin", "/d/c.bin", ""}));
    // Only the names looked for in both places are kept, with both places.
    EXPECT_EQ(tried,
              (TriedPaths{{ProgramFolder() + "x,y.tq3", {WorkingFolder() + "x,y.tq3", ProgramFolder() + "x,y.tq3"}},
                          {ProgramFolder() + " b.bin", {WorkingFolder() + " b.bin", ProgramFolder() + " b.bin"}}}));
}

TEST_F(SendFileListTest, ListFileLinesAreSplitInOrder)
{
    Root().WriteFile("lists/Files.CSV", "/d/a.rpk,/d/b.tq3\r\n/d/c.bin\r\n\"/d/e,f.csv\"\n");
    std::vector<std::string> list;
    EXPECT_EQ(BuildSendFileList(Root().PathOf("lists/Files.CSV"), &list), -1);
    EXPECT_EQ(list, (std::vector<std::string>{"/d/a.rpk", "/d/b.tq3", "/d/c.bin", "/d/e,f.csv"}));
}

TEST_F(SendFileListTest, ABareListFileNameIsTheWorkingFoldersFileFirst)
{
    Root().WriteFile(ProgramFolder() + "files.csv", "/d/there.rpk\n");
    std::vector<std::string> list;
    EXPECT_EQ(BuildSendFileList("files.csv", &list), -1);
    EXPECT_EQ(list, (std::vector<std::string>{"/d/there.rpk"}));
    EXPECT_EQ(SendFileListPath("files.csv"), ProgramFolder() + "files.csv");
    Root().WriteFile(WorkingFolder() + "files.csv", "/d/here.rpk\n");
    EXPECT_EQ(BuildSendFileList("files.csv", &list), -1);
    EXPECT_EQ(list, (std::vector<std::string>{"/d/here.rpk"}));
    EXPECT_EQ(SendFileListPath("files.csv"), WorkingFolder() + "files.csv");
    EXPECT_EQ(SendFileListPath("a.rpk,b.rpk"), "");
}

TEST_F(SendFileListTest, ListFileProblems)
{
    Root().WriteFile("lists/files.txt", "/d/a.rpk\n");
    Root().WriteFile("lists/long.csv", "/d/a.rpk\n/" + std::string(259, 'x') + "\n");
    Root().WriteFile("lists/longest.csv", "/" + std::string(258, 'x') + "\n");
    // A bare item is checked as typed, not with a folder put in front of it.
    Root().WriteFile("lists/bare.csv", std::string(259, 'x') + "\n");
    const struct {
        std::string value;
        ResultCode result;
    } cases[] = {
        {Root().PathOf("lists/files.txt"), 106},
        {Root().PathOf("lists/missing.csv"), 108},
        {Root().PathOf("lists/long.csv"), 103},
        {Root().PathOf("lists/longest.csv"), -1},
        {Root().PathOf("lists/bare.csv"), -1},
        {"/" + std::string(300, 'l') + ".csv", 103},
        {"NULL", 106}, // what an empty value becomes: a bare name without extension
    };
    for (const auto& c : cases) {
        std::vector<std::string> list;
        EXPECT_EQ(BuildSendFileList(c.value, &list), c.result) << c.value;
    }
}

} // namespace
