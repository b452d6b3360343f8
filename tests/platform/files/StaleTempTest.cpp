// What a killed writer left beside a file it replaced: the next writer removes its
// temporary file when it is stale, and touches nothing else.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "UtilitiesFixture.h"
#include "platform/files/FileReplace.h"
#include "platform/files/StaleTemp.h"

namespace {

using StaleTempTest = UtilitiesTest;

// Age sets both the access and modification times to the given number of seconds before now, and
// the flag changes the link itself rather than its target, so aged links and folders count as old
// too; a failed call fails the test and names the path.
void Age(const std::string& path, time_t seconds)
{
    const time_t then = std::time(nullptr) - seconds;
    struct timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Of the entries beside HKCU.reg, only Dead01 must go: it is old, unlocked and a plain file named
// after the target. Live02 is locked and Newer3 is fresh. Link05 is a link and Fold06 is a folder.
// The names bak and ab-123 have another form, and Dead04 belongs to HKLM.reg.
TEST_F(StaleTempTest, AReplaceRemovesOnlyTheStaleTemporaryFilesOfItsFile)
{
    const std::string folder = Root().PathOf("store");
    const std::string target = folder + "/HKCU.reg";
    Root().WriteFile(target, "old");
    Root().WriteFile(folder + "/HKCU.reg.Dead01", "left by a killed run");
    Root().WriteFile(folder + "/HKCU.reg.Live02", "its writer still runs");
    Root().WriteFile(folder + "/HKCU.reg.Newer3", "written a moment ago");
    Root().WriteFile(folder + "/HKCU.reg.bak", "the user's");
    Root().WriteFile(folder + "/HKCU.reg.ab-123", "not such a name");
    Root().WriteFile(folder + "/HKLM.reg.Dead04", "another file's");
    Root().WriteFile(folder + "/aside/keep", "");
    ASSERT_EQ(symlink((folder + "/aside/keep").c_str(), (folder + "/HKCU.reg.Link05").c_str()), 0);
    ASSERT_EQ(mkdir((folder + "/HKCU.reg.Fold06").c_str(), 0700), 0);
    // Newer3 is left out of both loops, so it keeps the time of its writing and its survival shows
    // that age alone decides it.
    for (const char* name : {"Dead01", "Live02", "Link05", "Fold06"}) Age(folder + "/HKCU.reg." + name, 120);
    for (const char* name : {"HKCU.reg.bak", "HKCU.reg.ab-123", "HKLM.reg.Dead04"}) Age(folder + "/" + name, 120);
    // The living writer holds its lock.
    const int held = open((folder + "/HKCU.reg.Live02").c_str(), O_RDONLY | O_CLOEXEC);
    // The lock is taken through a descriptor of this process and is kept until after the replace,
    // so the replace meets a lock that some other descriptor holds.
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    ASSERT_TRUE(platform::ReplaceFileContent(target, "new"));
    // Closing the only descriptor on Live02 drops its flock lock; by then the sweep has already
    // passed.
    close(held);
    EXPECT_EQ(Root().ReadFile(target), "new");
    // This list is the first one with Dead01 missing, and it has no entry left over from the
    // replace's own temporary file.
    EXPECT_EQ(ListFolder(folder), (std::vector<std::string>{"HKCU.reg", "HKCU.reg.Fold06", "HKCU.reg.Link05",
                                                            "HKCU.reg.Live02", "HKCU.reg.Newer3", "HKCU.reg.ab-123",
                                                            "HKCU.reg.bak", "HKLM.reg.Dead04", "aside"}));
    EXPECT_TRUE(Root().Exists(folder + "/aside/keep"));
}

// LockWriterFile guards a file by its descriptor: an hour of age does not make a locked file
// removable, and the same file goes on the next sweep once the descriptor is closed.
TEST_F(StaleTempTest, TheWriterHoldsItsLockWhileItWrites)
{
    const std::string folder = Root().PathOf("store");
    Root().WriteFile(folder + "/.zentag-copy-Abc123.part", "");
    const int fd = open((folder + "/.zentag-copy-Abc123.part").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(platform::LockWriterFile(fd));
    Age(folder + "/.zentag-copy-Abc123.part", 3600);
    platform::RemoveStaleWriterFiles(folder, ".zentag-copy-", ".part");
    EXPECT_TRUE(Root().Exists(folder + "/.zentag-copy-Abc123.part"));
    // Closing the descriptor is the only change between the two sweeps, so the lock alone kept the
    // file.
    close(fd);
    platform::RemoveStaleWriterFiles(folder, ".zentag-copy-", ".part");
    EXPECT_FALSE(Root().Exists(folder + "/.zentag-copy-Abc123.part"));
}

} // namespace
