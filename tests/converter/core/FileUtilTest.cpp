// CFileUtil: whole-file reads with their messages, existence, removal, path pieces.
#include "core/FileUtil.h"

#include "Bytes.h"
#include "Files.h"
#include "MessageCatcher.h"
#include "TempFolder.h"
#include "Utf16.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using cnvtest::Bytes;

// Lets unique_ptr release, with std::free, the block that ReadWholeFile leaves in raw.
struct FreeBlock {
    void operator()(uint8_t* p) const { std::free(p); }
};

TEST(FileUtilPaths, FileNameAndExtension)
{
    struct PathCase {
        const char16_t* path;
        const char16_t* name;
        const char16_t* withoutExtension;
    };
    // RemoveExtension cuts at the last dot anywhere in the path, so C:\a.b\file becomes C:\a, and
    // x.tar.gz loses only .gz.
    const PathCase cases[] = {
        {u"C:\\in\\label.lyf", u"label.lyf", u"C:\\in\\label"},
        {u"/tmp/out/label.rpk", u"label.rpk", u"/tmp/out/label"},
        {u"a\\b/c.d", u"c.d", u"a\\b/c"},
        {u"C:\\a.b\\file", u"file", u"C:\\a"}, // a dot in a folder name counts
        {u"C:\\dir\\file", u"file", u"C:\\dir\\file"},
        {u"folder\\", u"", u"folder\\"},
        {u"x.tar.gz", u"x.tar.gz", u"x.tar"},
        {u"plain", u"plain", u"plain"},
        {u"", u"", u""},
    };
    // GetFileName takes what follows the last slash or backslash, hence the empty name for
    // folder\, while a path with no dot keeps its whole text.
    for (const auto& c : cases) {
        EXPECT_EQ(CFileUtil::GetFileName(c.path), c.name) << cnvtest::Utf8(c.path);
        EXPECT_EQ(CFileUtil::RemoveExtension(c.path), c.withoutExtension) << cnvtest::Utf8(c.path);
    }
}

class FileUtilTest : public testing::Test {
protected:
    cnvtest::TempFolder dir{"cnvtext-"};
    cnvtest::MessageCatcher messages;
};

TEST_F(FileUtilTest, ReadsAWholeFileUnderANonAsciiName)
{
    // Zero, 0xFF and 0x80 bytes show that the read is binary, not text.
    const Bytes content = {0x00, 0x01, 0xFF, 'x', 0x80};
    cnvtest::WriteBytes(dir.File("ラベル é.bin"), content);
    const std::u16string path = dir.WideFile("ラベル é.bin");

    uint8_t* raw = static_cast<uint8_t*>(std::malloc(16)); // a block held before is freed
    const uint32_t n = CFileUtil::ReadWholeFile(path, &raw);
    // raw now holds the new block, which block owns from here on, even if an assertion below ends
    // the test.
    std::unique_ptr<uint8_t, FreeBlock> block(raw);
    ASSERT_EQ(n, content.size());
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(Bytes(raw, raw + n), content);
    EXPECT_TRUE(messages.messages.empty());

    EXPECT_EQ(CFileUtil::GetFileLength(path), content.size());
    // Exists and Remove report 1 or 0; once the file is gone, a second Remove and TryRemove both
    // give 0, and GetFileLength gives 0 instead of failing.
    EXPECT_EQ(CFileUtil::Exists(path), 1);
    EXPECT_EQ(CFileUtil::Remove(path), 1);
    EXPECT_FALSE(cnvtest::PathExists(dir.File("ラベル é.bin")));
    EXPECT_EQ(CFileUtil::Exists(path), 0);
    EXPECT_EQ(CFileUtil::Remove(path), 0);
    EXPECT_EQ(CFileUtil::TryRemove(path), 0);
    EXPECT_EQ(CFileUtil::GetFileLength(path), 0u);
}

TEST_F(FileUtilTest, UnreadableFilesShowTheirMessage)
{
    cnvtest::WriteBytes(dir.File("empty.lyf"), {});
    struct FailCase {
        std::u16string path;
    };
    // An empty file, a missing one and a folder all fail the same way: a result of zero, raw left
    // null, and exactly one message naming the path.
    const FailCase cases[] = {
        {dir.WideFile("empty.lyf")},
        {dir.WideFile("missing.lyf")},
        {platform::Utf8ToUtf16(dir.Path())}, // a folder is no file
    };
    for (const auto& c : cases) {
        messages.messages.clear();
        uint8_t* raw = nullptr;
        EXPECT_EQ(CFileUtil::ReadWholeFile(c.path, &raw), 0u);
        EXPECT_EQ(raw, nullptr);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0], u"ファイル " + c.path + u" が開けません");
    }
    // A folder is not counted as an existing file.
    EXPECT_EQ(CFileUtil::Exists(platform::Utf8ToUtf16(dir.Path())), 0);
}

TEST_F(FileUtilTest, ReadFileIntoRefusesAShorterFile)
{
    cnvtest::WriteText(dir.File("four.bin"), "abcd");
    uint8_t buffer[8] = {};
    // ReadFileInto returns the buffer when the file holds at least the bytes asked for, and
    // nullptr when it is shorter (here 4 bytes against 8) or missing.
    EXPECT_EQ(CFileUtil::ReadFileInto(dir.WideFile("four.bin"), buffer, 4), buffer);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "abcd");
    EXPECT_EQ(CFileUtil::ReadFileInto(dir.WideFile("four.bin"), buffer, 8), nullptr);
    EXPECT_EQ(CFileUtil::ReadFileInto(dir.WideFile("missing.bin"), buffer, 1), nullptr);
}

TEST(MessageTexts, AreExact)
{
    // The read-error text joins the path to its suffix with no space, unlike the open message.
    EXPECT_EQ(cnvtest::Utf8(CannotOpenFileMessage(u"C:\\a.lyf")), "ファイル C:\\a.lyf が開けません");
    EXPECT_EQ(cnvtest::Utf8(ReadErrorMessage(u"C:\\a.lyf")), "ファイル C:\\a.lyfの読み込みーエラーです");
    EXPECT_EQ(cnvtest::Utf8(kNoMemoryMessage), "必要なメモリが確保できません");
}

} // namespace
