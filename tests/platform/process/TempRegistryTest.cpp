// The table of temporary paths that a stopped run removes from its signal handler:
// what owned paths enter and leave, and that the removal takes whole trees, big
// folders included, without following a link out of them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "UtilitiesFixture.h"
#include "platform/files/TempFile.h"
#include "platform/process/TempRegistry.h"

namespace {

using TempRegistryTest = UtilitiesTest;

bool Exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

TEST_F(TempRegistryTest, OwnedPathsAreRemovedByTheHandlersSweepAndReleasedOnesStay)
{
    const std::string tmp = Root().TempDir();
    Root().WriteFile("outside/keep.txt", "mine");
    // A folder with files, a subfolder, an empty subfolder and a link out of it.
    const std::string folder = platform::CreateUniqueFolder(tmp, "beb");
    Root().WriteFile(folder + "/a.tq3", "a");
    Root().WriteFile(folder + "/sub/deeper/b.tq3", "b");
    ASSERT_EQ(mkdir((folder + "/empty").c_str(), 0700), 0);
    ASSERT_EQ(symlink(Root().PathOf("outside").c_str(), (folder + "/link").c_str()), 0);
    platform::TempDir tree(folder);
    platform::TempFile file(platform::CreateUniqueFile(tmp, "beb", ".rpk"));
    platform::TempFile kept(platform::CreateUniqueFile(tmp, "beb", ".rpk"));
    const std::string keptPath = kept.Release();
    // Moved ownership stays entered.
    platform::TempFile moved(platform::CreateUniqueFile(tmp, "beb", ".rpk"));
    platform::TempFile target(std::move(moved));

    platform::RemoveRegisteredTempPaths();
    EXPECT_FALSE(Exists(folder));
    EXPECT_FALSE(Exists(file.Path()));
    EXPECT_FALSE(Exists(target.Path()));
    EXPECT_TRUE(Exists(keptPath));
    EXPECT_EQ(Root().ReadFile("outside/keep.txt"), "mine");
}

TEST_F(TempRegistryTest, AFolderOfManyEntriesGoesWhole)
{
    // More names than one read of the folder returns.
    const std::string folder = platform::CreateUniqueFolder(Root().TempDir(), "beb");
    for (int i = 0; i < 600; ++i) Root().WriteFile(folder + "/" + std::string(60, 'n') + std::to_string(i), "x");
    for (int i = 0; i < 20; ++i) Root().WriteFile(folder + "/d" + std::to_string(i) + "/f", "x");
    const platform::TempDir tree(folder);
    platform::RemoveRegisteredTempPaths();
    EXPECT_FALSE(Exists(folder));
}

TEST_F(TempRegistryTest, AnEndedOwnerLeavesTheTableAndAFullTableStillRemovesAsUsual)
{
    const std::string tmp = Root().TempDir();
    std::string ended;
    {
        platform::TempFile file(platform::CreateUniqueFile(tmp, "beb", ".rpk"));
        ended = file.Path();
    }
    // A file of the same name made afterwards is no longer the table's.
    Root().WriteFile(ended, "someone else's");
    // More owners than the table holds: those it could not enter still go when
    // they end.
    std::vector<platform::TempFile> many;
    std::vector<std::string> paths;
    for (int i = 0; i < 100; ++i) {
        many.emplace_back(platform::CreateUniqueFile(tmp, "many", ".tmp"));
        paths.push_back(many.back().Path());
    }
    platform::RemoveRegisteredTempPaths();
    EXPECT_EQ(Root().ReadFile(ended), "someone else's");
    many.clear();
    for (const std::string& path : paths) EXPECT_FALSE(Exists(path)) << path;
}

} // namespace
