// A file's bytes copied into memory: exactly the bytes asked for, nothing kept from
// a read that failed or came up short, and the descriptor's position left alone.
#include "platform/files/FileMemoryCopy.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/files/UniqueFd.h"

using platform::FileMemoryCopy;

namespace {

// The content is three pages plus 17 bytes, 12305 in all, so its length is not a page multiple. It
// uses a position-dependent byte pattern.
class FileMemoryCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = folder / "copied.bin";
        for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 13 + 5) & 0xFF);
        testenv::WriteText(path, content);
    }

    // O_CLOEXEC keeps the descriptor out of any child process the test run might start.
    platform::UniqueFd OpenFile(int flags) const { return platform::UniqueFd(open(path.c_str(), flags | O_CLOEXEC)); }

    testenv::ScratchFolder folder;
    std::string content = std::string(3 * 4096 + 17, '\0');
    std::string path;
};

TEST_F(FileMemoryCopyTest, CopiesTheLengthAskedForWithoutMovingThePosition)
{
    const platform::UniqueFd fd = OpenFile(O_RDONLY);
    ASSERT_TRUE(fd.Valid());
    ASSERT_EQ(lseek(fd.Get(), 100, SEEK_SET), 100);

    FileMemoryCopy copy;
    ASSERT_EQ(copy.Read(fd.Get(), content.size()), FileMemoryCopy::Status::Copied);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.Data()), copy.Size()), content);
    EXPECT_EQ(lseek(fd.Get(), 0, SEEK_CUR), 100);

    // A second Read on the same object replaces the first copy with just the first 10 bytes.
    ASSERT_EQ(copy.Read(fd.Get(), 10), FileMemoryCopy::Status::Copied);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.Data()), copy.Size()), content.substr(0, 10));
}

TEST_F(FileMemoryCopyTest, KeepsNothingOfAReadThatFailedOrCameUpShort)
{
    const platform::UniqueFd readable = OpenFile(O_RDONLY);
    const platform::UniqueFd writeOnly = OpenFile(O_WRONLY);
    ASSERT_TRUE(readable.Valid() && writeOnly.Valid());
    FileMemoryCopy copy;

    ASSERT_EQ(copy.Read(readable.Get(), 10), FileMemoryCopy::Status::Copied);
    // One byte more than the file holds gives Short. The earlier 10-byte copy is dropped as well,
    // so Data is null and Size is 0.
    EXPECT_EQ(copy.Read(readable.Get(), content.size() + 1), FileMemoryCopy::Status::Short);
    EXPECT_EQ(copy.Data(), nullptr);
    EXPECT_EQ(copy.Size(), 0u);

    // errno is cleared first, so the EBADF checked below can only come from reading a write-only
    // descriptor.
    errno = 0;
    EXPECT_EQ(copy.Read(writeOnly.Get(), content.size()), FileMemoryCopy::Status::Unreadable);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(copy.Data(), nullptr);
    EXPECT_EQ(copy.Read(-1, 10), FileMemoryCopy::Status::Unreadable);
}

} // namespace
