/*
 * Tests where the per-user data, state and temp folders come from. An absolute XDG variable is
 * used with its trailing slash dropped; otherwise HOME/.local/share or HOME/.local/state is used.
 * TMPDIR is used when set and non-empty, else /tmp. JoinPath and CreateFolders are tested
 * alongside.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "UtilitiesFixture.h"
#include "platform/files/Paths.h"

namespace {

using PathsTest = UtilitiesTest;

TEST_F(PathsTest, LocalAppDataFollowsXdgThenHome)
{
    setenv("XDG_DATA_HOME", "/data/here/", 1);
    // The trailing slash of the variable is dropped.
    EXPECT_EQ(platform::GetLocalAppDataFolder(), "/data/here");
    // A relative value is ignored.
    setenv("XDG_DATA_HOME", "relative/data", 1);
    // XDG_DATA_HOME now holds a relative value, so HOME decides, just as when the variable is
    // unset.
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(platform::GetLocalAppDataFolder(), "/home/someone/.local/share");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(platform::GetLocalAppDataFolder(), "/home/someone/.local/share");
}

TEST_F(PathsTest, StateFolderFollowsXdgThenHome)
{
    setenv("XDG_STATE_HOME", "/state/here/", 1);
    EXPECT_EQ(platform::GetStateFolder(), "/state/here");
    setenv("XDG_STATE_HOME", "relative/state", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(platform::GetStateFolder(), "/home/someone/.local/state");
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(platform::GetStateFolder(), "/home/someone/.local/state");
}

TEST_F(PathsTest, TempFolderFollowsTmpdirElseTmp)
{
    setenv("TMPDIR", "/scratch/t/", 1);
    EXPECT_EQ(platform::GetTempFolder(), "/scratch/t");
    // An empty TMPDIR counts as unset and gives /tmp.
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(platform::GetTempFolder(), "/tmp");
    unsetenv("TMPDIR");
    EXPECT_EQ(platform::GetTempFolder(), "/tmp");
}

TEST(JoinPath, PutsExactlyOneSeparatorBetweenPieces)
{
    struct Case {
        const char* a;
        const char* b;
        const char* joined;
    } cases[] = {
        {"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/a//", "/b", "/a/b"}, {"", "b", "b"},
        {"/a", "", "/a"},    {"/", "b", "/b"},     {"a", "b/c", "a/b/c"},
    };
    // Slashes where the pieces meet collapse to one. An empty piece adds no separator, and "/"
    // plus "b" gives "/b", not "//b".
    for (const Case& c : cases) EXPECT_EQ(platform::JoinPath(c.a, c.b), c.joined) << c.a << " + " << c.b;
}

TEST_F(PathsTest, CreateFoldersMakesParentsAndAcceptsExistingButNotAFileInTheWay)
{
    std::string deep = Root().Path() + "/x/y/z";
    EXPECT_TRUE(platform::CreateFolders(deep));
    struct stat st {};
    ASSERT_EQ(stat(deep.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Calling it again on a folder that already exists still succeeds.
    EXPECT_TRUE(platform::CreateFolders(deep));

    Root().WriteFile("blocker", "file");
    // A regular file in the way makes it fail, and so does an empty path.
    EXPECT_FALSE(platform::CreateFolders(Root().Path() + "/blocker/sub"));
    EXPECT_FALSE(platform::CreateFolders(""));
}

} // namespace
