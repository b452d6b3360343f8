/*
 * Checks that SpawnDetached starts a program from an argument vector with no shell in between, and
 * that it reports failure for a missing program or an empty vector. It also checks that a
 * ScopedSpawnHook receives the vector instead while it lives, so nothing starts. The program runs
 * detached, so the tests look for its effect on disk rather than waiting for it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>

#include "UtilitiesFixture.h"
#include "platform/process/Spawn.h"

namespace {

using SpawnTest = UtilitiesTest;

bool WaitForFile(const std::string& path)
{
    struct stat st {};
    // Polls up to 500 times at 10 ms, about five seconds, because the detached touch finishes on
    // its own time.
    for (int i = 0; i < 500; ++i) {
        if (stat(path.c_str(), &st) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(SpawnTest, ArgumentsReachTheProgramLiterallyWithoutAShell)
{
    // A shell would split this name at the blank and the semicolon and expand $(id).
    std::string name = Root().Path() + "/a b;c $(id) 'q\"";
    ASSERT_TRUE(platform::SpawnDetached({"touch", name}));
    EXPECT_TRUE(WaitForFile(name));
    std::vector<std::string> made;
    for (const std::string& n : ListFolder(Root().Path()))
        if (n[0] == 'a' || n[0] == 'c') made.push_back(n);
    EXPECT_EQ(made, (std::vector<std::string>{"a b;c $(id) 'q\""}));
}

TEST_F(SpawnTest, MissingProgramIsAFailure)
{
    EXPECT_FALSE(platform::SpawnDetached({"zentag-no-such-program-here"}));
    EXPECT_FALSE(platform::SpawnDetached({}));
}

TEST_F(SpawnTest, HookSeesTheVectorAndNothingStarts)
{
    std::vector<std::vector<std::string>> seen;
    std::string marker = Root().Path() + "/started";
    {
        platform::ScopedSpawnHook hook([&](const std::vector<std::string>& argv) {
            seen.push_back(argv);
            return true;
        });
        EXPECT_TRUE(platform::SpawnDetached({"touch", marker}));
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"touch", marker}));
    // Gives a wrongly started touch time to create the marker before the test checks that the
    // marker is absent.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    struct stat st {};
    EXPECT_NE(stat(marker.c_str(), &st), 0);
}

} // namespace
