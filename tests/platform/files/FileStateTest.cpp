// The state of an open file tells a changed file from an unchanged one, whatever
// the change: another length, or a rewrite of the same length.
#include "platform/files/FileState.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/files/UniqueFd.h"

using platform::FileState;
using platform::ReadFileState;

namespace {

TEST(FileState, ChangesWithTheFileAndOnlyWithIt)
{
    testenv::ScratchFolder folder;
    const std::string path = folder / "watched.txt";
    testenv::WriteText(path, "first content");
    const platform::UniqueFd fd(open(path.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(fd.Valid());

    FileState before;
    ASSERT_TRUE(ReadFileState(fd.Get(), &before));
    EXPECT_TRUE(before.regular);
    EXPECT_EQ(before.size, 13);
    FileState again;
    ASSERT_TRUE(ReadFileState(fd.Get(), &again));
    EXPECT_EQ(again, before);

    // The same length written again, stamped with other times.
    ASSERT_EQ(pwrite(fd.Get(), "FIRST", 5, 0), 5);
    const struct timespec times[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(futimens(fd.Get(), times), 0);
    FileState rewritten;
    ASSERT_TRUE(ReadFileState(fd.Get(), &rewritten));
    EXPECT_EQ(rewritten.size, before.size);
    EXPECT_NE(rewritten, before);

    ASSERT_EQ(ftruncate(fd.Get(), 4), 0);
    FileState shorter;
    ASSERT_TRUE(ReadFileState(fd.Get(), &shorter));
    EXPECT_EQ(shorter.size, 4);
    EXPECT_NE(shorter, rewritten);
}

TEST(FileState, KnowsAFolderAndRefusesAClosedDescriptor)
{
    testenv::ScratchFolder folder;
    const std::string path = folder / ".";
    const platform::UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(fd.Valid());
    FileState state;
    ASSERT_TRUE(ReadFileState(fd.Get(), &state));
    EXPECT_FALSE(state.regular);
    EXPECT_FALSE(ReadFileState(-1, &state));
}

} // namespace
