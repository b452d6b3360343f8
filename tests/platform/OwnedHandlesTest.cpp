// The owned descriptor and the owned temporary paths of the platform layer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "platform/TempFile.h"
#include "platform/UniqueFd.h"

namespace {

// fcntl with F_GETFD returns -1 for a descriptor that is not open, so it tells open from closed
// without changing anything.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFd, ClosesWhatItHoldsUnlessReleased)
{
    // A pipe gives two real descriptors to own, and O_CLOEXEC keeps them out of child processes.
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    const int a = pipeFds[0];
    const int b = pipeFds[1];
    {
        platform::UniqueFd first(a);
        EXPECT_TRUE(first.Valid());
        platform::UniqueFd second(std::move(first));
        // The moved-from owner is left empty, so only second will close a.
        EXPECT_FALSE(first.Valid());
        EXPECT_EQ(second.Get(), a);
        platform::UniqueFd third(b);
        third = std::move(second); // b is closed, a moves on
        EXPECT_FALSE(IsOpen(b));
        EXPECT_EQ(third.Get(), a);
        // Release hands a back without closing it, so a is still open after the scope ends.
        EXPECT_EQ(third.Release(), a);
        EXPECT_FALSE(third.Valid());
    }
    EXPECT_TRUE(IsOpen(a));
    {
        platform::UniqueFd held(a);
        // Reset closes the held descriptor at once and leaves -1.
        held.Reset();
        EXPECT_FALSE(IsOpen(a));
        EXPECT_EQ(held.Get(), -1);
    }
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

class OwnedPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        // TMPDIR is used when it is set and not empty, and /tmp otherwise. The folder is removed
        // whole in TearDown.
        folder_ = platform::CreateUniqueFolder(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", "owned");
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override { platform::RemoveTree(folder_); }

    std::string NewFile(const char* prefix) { return platform::CreateUniqueFile(folder_, prefix, ""); }
    std::string NewFolderWithAFile(const char* prefix)
    {
        const std::string folder = platform::CreateUniqueFolder(folder_, prefix);
        const std::string inside = platform::CreateUniqueFile(folder, "f", "");
        // An empty path on failure lets the caller's ASSERT_FALSE catch a folder whose file could
        // not be made.
        return inside.empty() ? std::string() : folder;
    }

    std::string folder_;
};

TEST_F(OwnedPathTest, AssigningOverAnOwnerRemovesWhatItHeld)
{
    const std::string first = NewFile("a");
    const std::string second = NewFile("b");
    {
        platform::TempFile target(first);
        platform::TempFile source(second);
        // Moving over target removes the file it held (first) and takes over second. Leaving the
        // scope then removes second.
        target = std::move(source);
        EXPECT_FALSE(Exists(first));
        EXPECT_TRUE(source.Empty());
        EXPECT_EQ(target.Path(), second);
        target = std::move(target); // onto itself: nothing is removed
        EXPECT_TRUE(Exists(second));
    }
    EXPECT_FALSE(Exists(second));

    const std::string tree = NewFolderWithAFile("t");
    const std::string kept = NewFolderWithAFile("k");
    ASSERT_FALSE(tree.empty());
    ASSERT_FALSE(kept.empty());
    {
        platform::TempDir target(tree);
        platform::TempDir source(kept);
        // Moving over a TempDir removes its whole tree, file included. Release then gives up kept,
        // so kept outlives the scope.
        target = std::move(source);
        EXPECT_FALSE(Exists(tree));
        EXPECT_EQ(target.Release(), kept);
    }
    EXPECT_TRUE(Exists(kept));
}

TEST_F(OwnedPathTest, AFileOwnerRemovesAnEmptyFolderButNotAFullOne)
{
    const std::string empty = platform::CreateUniqueFolder(folder_, "e");
    const std::string full = NewFolderWithAFile("f");
    ASSERT_FALSE(empty.empty());
    ASSERT_FALSE(full.empty());
    {
        // On destruction, a TempFile given a folder removes it when the folder is empty and leaves
        // it in place when it holds a file.
        platform::TempFile a(empty);
        platform::TempFile b(full);
    }
    EXPECT_FALSE(Exists(empty));
    EXPECT_TRUE(Exists(full));
}

} // namespace
