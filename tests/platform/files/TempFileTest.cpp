// The owned temporary paths of the platform layer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "UtilitiesFixture.h"
#include "platform/files/TempFile.h"

namespace {

using TempFileTest = UtilitiesTest;

// lstat does not follow a link, so a dangling link counts as existing and is never mistaken for
// its target.
bool Exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

TEST_F(TempFileTest, UniqueFileIsNewPrivateAndNamedByPrefixAndSuffix)
{
    std::string folder = Root().TempDir();
    int fd = -1;
    // Only the first call asks for the open descriptor; the second shows that the out-parameter
    // can be left out.
    std::string a = platform::CreateUniqueFile(folder, "beb", ".tmp", &fd);
    std::string b = platform::CreateUniqueFile(folder, "beb", ".tmp");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, "xy", 2), 2);
    close(fd);
    EXPECT_EQ(a.rfind(folder + "/beb", 0), 0u);
    EXPECT_EQ(a.substr(a.size() - 4), ".tmp");
    // The name is the folder, a slash, the three-letter prefix, six further characters and the
    // suffix; with the folder "/t" that is 2 + 1 + 3 + 6 + 4 = 16 characters.
    EXPECT_EQ(a.size(), folder.size() + 1 + 3 + 6 + 4);
    struct stat st {};
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    // The mode must be 0600, so only the owner can read or write the new file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 2);
    // A folder that does not exist gives an empty path, and nothing is created on the way.
    EXPECT_TRUE(platform::CreateUniqueFile(Root().Path() + "/missing", "beb", ".tmp").empty());
}

// Creation must fail on an existing file, on a link and on a dangling link. The dangling case
// checks that "nowhere" is never created through the link, and the victim keeps its text.
TEST_F(TempFileTest, ExclusiveCreationRefusesAnyPlantedName)
{
    std::string dir = Root().TempDir();
    std::string victim = Root().Path() + "/victim";
    Root().WriteFile("victim", "keep me");

    // A planted file, a planted link (even to a missing target) and a folder.
    Root().WriteFile(dir + "/plain.rpk", "planted");
    ASSERT_EQ(symlink(victim.c_str(), (dir + "/link.rpk").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/nowhere").c_str(), (dir + "/dangling.rpk").c_str()), 0);
    for (const char* name : {"/plain.rpk", "/link.rpk", "/dangling.rpk"}) {
        int fd = platform::CreateFileExclusive(dir + name);
        EXPECT_LT(fd, 0) << name;
        if (fd >= 0) close(fd);
    }
    EXPECT_FALSE(Exists(dir + "/nowhere"));
    EXPECT_EQ(Root().ReadFile("victim"), "keep me");

    int fd = platform::CreateFileExclusive(dir + "/fresh.rpk");
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);

    // CreateFolderExclusive succeeds only when the name is new: the second call on the same name
    // fails, and so does a link name, even one pointing at a file.
    EXPECT_TRUE(platform::CreateFolderExclusive(dir + "/beb1_tmp"));
    EXPECT_FALSE(platform::CreateFolderExclusive(dir + "/beb1_tmp"));
    EXPECT_FALSE(platform::CreateFolderExclusive(dir + "/link.rpk"));
}

// Release hands the path out and leaves the owner empty, so b's file survives the scope. A move
// leaves a empty and gives the path to moved, which then removes it. TempDir removes its folder
// along with the nested sub/file.
TEST_F(TempFileTest, RaiiRemovesUnlessReleased)
{
    std::string kept;
    std::string removed;
    {
        platform::TempFile a(platform::CreateUniqueFile(Root().TempDir(), "a", ""));
        platform::TempFile b(platform::CreateUniqueFile(Root().TempDir(), "b", ""));
        removed = a.Path();
        kept = b.Release();
        EXPECT_TRUE(b.Empty());
        platform::TempFile moved(std::move(a));
        EXPECT_TRUE(a.Empty());
        EXPECT_EQ(moved.Path(), removed);
    }
    EXPECT_FALSE(Exists(removed));
    EXPECT_TRUE(Exists(kept));

    std::string folder;
    {
        platform::TempDir dir(platform::CreateUniqueFolder(Root().TempDir(), "beb"));
        folder = dir.Path();
        ASSERT_FALSE(folder.empty());
        Root().WriteFile(folder + "/sub/file", "x");
    }
    EXPECT_FALSE(Exists(folder));
}

// Both links are removed as entries, the outside tree keeps its file, and a second call on a tree
// that is already gone still returns true.
TEST_F(TempFileTest, RemoveTreeRemovesLinksButNeverWhatTheyPointAt)
{
    std::string outside = Root().Path() + "/outside";
    Root().WriteFile("outside/precious", "data");
    std::string tree = Root().Path() + "/tree";
    Root().WriteFile("tree/a/b/file", "x");
    ASSERT_EQ(symlink(outside.c_str(), (tree + "/a/link-to-folder").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/precious").c_str(), (tree + "/link-to-file").c_str()), 0);

    EXPECT_TRUE(platform::RemoveTree(tree));
    EXPECT_FALSE(Exists(tree));
    EXPECT_EQ(Root().ReadFile("outside/precious"), "data");
    EXPECT_TRUE(platform::RemoveTree(tree)); // nothing left is success
}

// Lowers the process's open-file limit for the scope.
class ScopedOpenFileLimit {
public:
    // Only the soft limit is lowered and the hard limit is copied from saved_, which the
    // destructor restores.
    explicit ScopedOpenFileLimit(rlim_t files)
    {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lower = saved_;
        lower.rlim_cur = files;
        setrlimit(RLIMIT_NOFILE, &lower);
    }
    ~ScopedOpenFileLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    ScopedOpenFileLimit(const ScopedOpenFileLimit&) = delete;
    ScopedOpenFileLimit& operator=(const ScopedOpenFileLimit&) = delete;

private:
    rlimit saved_{};
};

// The chain is built with openat, so the builder itself holds at most two folders open at a time.
// With 300 levels under a limit of 64 descriptors, RemoveTree cannot keep one folder open for
// every level.
TEST_F(TempFileTest, RemoveTreeOfAnyDepthNeedsNoFolderOpenPerLevel)
{
    // 300 levels, with a file and a link on the way, under a limit of 64 open files.
    const std::string tree = Root().Path() + "/deep";
    ASSERT_EQ(mkdir(tree.c_str(), 0700), 0);
    int fd = open(tree.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < 300; ++level) {
        ASSERT_EQ(mkdirat(fd, "d", 0700), 0);
        if (level % 100 == 0) {
            close(openat(fd, "file", O_WRONLY | O_CREAT, 0600));
            // Each "up" link points at the parent of its folder; the one at level 0 reaches
            // outside the tree, so following any of them would loop or delete outside the tree.
            ASSERT_EQ(symlinkat("..", fd, "up"), 0);
        }
        const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
    }
    close(fd);
    {
        // The limit lasts only for the removal, so the checks after it run with the process's
        // usual limit.
        const ScopedOpenFileLimit limit(64);
        EXPECT_TRUE(platform::RemoveTree(tree));
    }
    EXPECT_FALSE(Exists(tree));
}

// The folder is made under the temporary folder with mode 0700 and is removed at the end of its
// scope. Later, its name is moved away and a link put in its place, and files made through PathOf
// must still land in the moved folder.
TEST_F(TempFileTest, APrivateFolderIsReachedThroughItsDescriptorWhateverItsNameHolds)
{
    std::string location;
    {
        platform::PrivateTempFolder folder = platform::PrivateTempFolder::Create("beb");
        ASSERT_FALSE(folder.Empty());
        location = folder.Location();
        EXPECT_EQ(location.rfind(Root().TempDir() + "/beb", 0), 0u);
        struct stat st {};
        ASSERT_EQ(lstat(location.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        Root().WriteFile(folder.PathOf("a.rpk"), "mine");
        EXPECT_EQ(Root().ReadFile(location + "/a.rpk"), "mine");
    }
    EXPECT_FALSE(Exists(location)); // removed when it ends

    // Another user's work where the temporary folder lacks the sticky bit: the
    // folder's entry is moved away and a link to their folder put in its place.
    platform::PrivateTempFolder folder = platform::PrivateTempFolder::Create("beb");
    ASSERT_FALSE(folder.Empty());
    const std::string moved = Root().Path() + "/moved";
    const std::string theirs = Root().Path() + "/theirs";
    Root().WriteFile("theirs/a.rpk", "victim");
    ASSERT_EQ(rename(folder.Location().c_str(), moved.c_str()), 0);
    ASSERT_EQ(symlink(theirs.c_str(), folder.Location().c_str()), 0);
    // The file is opened through PathOf after the swap; the checks below show it was written into
    // the moved folder while theirs kept its text.
    const int out = open(folder.PathOf("a.rpk").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(out, 0);
    EXPECT_EQ(write(out, "mine", 4), 4);
    close(out);
    EXPECT_EQ(Root().ReadFile("theirs/a.rpk"), "victim");
    EXPECT_EQ(Root().ReadFile("moved/a.rpk"), "mine");
    // What its name holds now is not the folder: it is emptied, the link and
    // their folder stay, and the removal says that the folder is left.
    EXPECT_FALSE(folder.Remove());
    EXPECT_FALSE(Exists(moved + "/a.rpk"));
    EXPECT_TRUE(Exists(moved));
    EXPECT_EQ(Root().ReadFile("theirs/a.rpk"), "victim");
}

} // namespace

namespace {

// Each test works in its own unique folder, and TearDown removes that folder with all its
// contents.
class OwnedPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR is treated like an unset one, so the fixture falls back to /tmp.
        folder_ = platform::CreateUniqueFolder(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", "owned");
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override { platform::RemoveTree(folder_); }

    std::string NewFile(const char* prefix) { return platform::CreateUniqueFile(folder_, prefix, ""); }
    std::string NewFolderWithAFile(const char* prefix)
    {
        const std::string folder = platform::CreateUniqueFolder(folder_, prefix);
        const std::string inside = platform::CreateUniqueFile(folder, "f", "");
        // An empty result stands for a failure of either step, so a single assertion by the caller
        // covers both.
        return inside.empty() ? std::string() : folder;
    }

    std::string folder_;
};

// A move assignment first removes the path the target held before. Assigning an owner to itself
// removes nothing, and the held path is removed when the owner ends.
TEST_F(OwnedPathTest, AssigningOverAnOwnerRemovesWhatItHeld)
{
    const std::string first = NewFile("a");
    const std::string second = NewFile("b");
    {
        platform::TempFile target(first);
        platform::TempFile source(second);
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
        target = std::move(source);
        EXPECT_FALSE(Exists(tree));
        // Release gives up kept before the scope ends, so only tree, which was removed by the
        // assignment, is gone.
        EXPECT_EQ(target.Release(), kept);
    }
    EXPECT_TRUE(Exists(kept));
}

// A TempFile also removes an empty folder when it ends, but a folder that still has a file inside
// is left in place.
TEST_F(OwnedPathTest, AFileOwnerRemovesAnEmptyFolderButNotAFullOne)
{
    const std::string empty = platform::CreateUniqueFolder(folder_, "e");
    const std::string full = NewFolderWithAFile("f");
    ASSERT_FALSE(empty.empty());
    ASSERT_FALSE(full.empty());
    {
        platform::TempFile a(empty);
        platform::TempFile b(full);
    }
    EXPECT_FALSE(Exists(empty));
    EXPECT_TRUE(Exists(full));
}

} // namespace
