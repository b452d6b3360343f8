// The file list of /send_multiple_files: from a comma list or a ".csv" list file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestRoot.h"
#include "cli/SendFileList.h"

namespace {

class SendFileListTest : public ::testing::Test {
protected:
    harness::TestRoot root_;
    harness::ScopedProcessEnvironment env_{root_.Environment()};
};

TEST_F(SendFileListTest, CommaListIsTakenAsItStands)
{
    std::vector<std::string> list{"stale"};
    EXPECT_EQ(BuildSendFileList("a.rpk,\"x,y.tq3\", b.bin,", &list), -1);
    EXPECT_EQ(list, (std::vector<std::string>{"a.rpk", "x,y.tq3", " b.bin", ""}));
}

TEST_F(SendFileListTest, ListFileLinesAreSplitInOrder)
{
    root_.WriteFile("lists/Files.CSV", "/d/a.rpk,/d/b.tq3\r\n/d/c.bin\r\n\"/d/e,f.csv\"\n");
    std::vector<std::string> list;
    EXPECT_EQ(BuildSendFileList(root_.PathOf("lists/Files.CSV"), &list), -1);
    EXPECT_EQ(list, (std::vector<std::string>{"/d/a.rpk", "/d/b.tq3", "/d/c.bin", "/d/e,f.csv"}));
}

TEST_F(SendFileListTest, ListFileProblems)
{
    root_.WriteFile("lists/files.txt", "/d/a.rpk\n");
    root_.WriteFile("lists/long.csv", "/d/a.rpk\n/" + std::string(259, 'x') + "\n");
    root_.WriteFile("lists/longest.csv", "/" + std::string(258, 'x') + "\n");
    const struct {
        std::string value;
        ResultCode result;
    } cases[] = {
        {root_.PathOf("lists/files.txt"), 106},
        {root_.PathOf("lists/missing.csv"), 108},
        {root_.PathOf("lists/long.csv"), 103},
        {root_.PathOf("lists/longest.csv"), -1},
        {"/" + std::string(300, 'l') + ".csv", 103},
        {"NULL", 106}, // what an empty value becomes: a bare name without extension
    };
    for (const auto& c : cases) {
        std::vector<std::string> list;
        EXPECT_EQ(BuildSendFileList(c.value, &list), c.result) << c.value;
    }
}

} // namespace
