// The whole-file reader streaming a file to a sender: the pieces are the file's
// bytes in order, however the sender asks for them, no piece is larger than the
// bound, and a file cut while it goes out is reported instead of sent in part.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "TestRoot.h"
#include "common/WholeFile.h"

namespace {

std::string Pattern(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 31 + i / 4099) & 0xFF);
    return s;
}

class WholeFileTest : public ::testing::Test {
protected:
    FILE* OpenFile(const std::string& content)
    {
        path_ = root_.PathOf("file.bin");
        root_.WriteFile(path_, content);
        file_ = std::fopen(path_.c_str(), "rb");
        return file_;
    }
    void TearDown() override
    {
        if (file_ != nullptr) std::fclose(file_);
    }

    harness::TestRoot root_;
    std::string path_;
    FILE* file_ = nullptr;
};

TEST_F(WholeFileTest, StreamedPiecesAreTheFileInOrderAndBounded)
{
    const size_t size = 2 * CWholeFile::kStreamPiece + 12345;
    const std::string content = Pattern(size);
    CWholeFile whole;
    ASSERT_EQ(whole.Stream(OpenFile(content)), CWholeFile::Status::Loaded);
    EXPECT_EQ(whole.Data(), nullptr) << "nothing of it is held whole";
    ASSERT_EQ(whole.Size(), size);

    // A sender that asks for more than a piece and takes less than it was given.
    std::string sent;
    uint32_t asks = 0;
    while (sent.size() < size) {
        const uint8_t* bytes = nullptr;
        const uint32_t n = whole.Piece(sent.size(), 12u << 20, &bytes);
        ASSERT_GT(n, 0u);
        ASSERT_LE(n, CWholeFile::kStreamPiece);
        const uint32_t taken = ++asks % 3 == 0 ? n : (n + 1) / 2;
        sent.append(reinterpret_cast<const char*>(bytes), taken);
    }
    EXPECT_TRUE(sent == content);
    EXPECT_TRUE(whole.Intact());
}

TEST_F(WholeFileTest, AFileCutWhileItStreamsIsReported)
{
    const size_t size = 3 * CWholeFile::kStreamPiece;
    CWholeFile whole;
    ASSERT_EQ(whole.Stream(OpenFile(Pattern(size))), CWholeFile::Status::Loaded);
    const uint8_t* bytes = nullptr;
    ASSERT_EQ(whole.Piece(0, CWholeFile::kStreamPiece, &bytes), CWholeFile::kStreamPiece);
    ASSERT_EQ(truncate(path_.c_str(), static_cast<off_t>(CWholeFile::kStreamPiece + 10)), 0);
    EXPECT_EQ(whole.Piece(CWholeFile::kStreamPiece, CWholeFile::kStreamPiece, &bytes), 0u);
    EXPECT_FALSE(whole.Intact());
}

TEST_F(WholeFileTest, AFileRewrittenWhileItStreamsIsNotIntact)
{
    CWholeFile whole;
    ASSERT_EQ(whole.Stream(OpenFile(Pattern(1000))), CWholeFile::Status::Loaded);
    const uint8_t* bytes = nullptr;
    ASSERT_EQ(whole.Piece(0, 1000, &bytes), 1000u);
    EXPECT_TRUE(whole.Intact());
    // The same length, other bytes: the times move.
    const int fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
    ASSERT_EQ(pwrite(fd, "x", 1, 0), 1);
    ASSERT_EQ(futimens(fd, later), 0);
    close(fd);
    EXPECT_FALSE(whole.Intact());
}

TEST_F(WholeFileTest, A4GiBFileIsBeyondWhatASendCarries)
{
    CWholeFile whole;
    FILE* file = OpenFile("");
    if (truncate(path_.c_str(), static_cast<off_t>(CWholeFile::kLargestSendable + 1)) != 0) {
        GTEST_SKIP() << "the file system holds no sparse file of 4 GiB";
    }
    EXPECT_EQ(whole.Stream(file), CWholeFile::Status::BeyondLimit);
    EXPECT_EQ(whole.Load(file), CWholeFile::Status::BeyondLimit);
}

} // namespace
