/*
 * Unit tests for small shared helpers: extension matching, little-endian reads, ASCII-only case
 * folding and saturating number parsing. Each of these runs as a table of cases, with the failing
 * input shown in the message. The remaining tests check the owners of file descriptors and
 * temporary paths: what a move, an assignment, a release or a reset leaves open or on disk. The
 * path tests work inside a unique folder per test, which TearDown removes.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "common/Bytes.h"
#include "common/FileUtils.h"
#include "common/StringUtils.h"
#include "platform/TempFile.h"
#include "platform/UniqueFd.h"

namespace {

// Only the text after the last dot counts, and only if no '/' or '\\' comes after that dot.
// "folder.csv/items" therefore has no extension, while "archive.bak.csv" matches.
TEST(HasFileExtension, ComparesTheLastExtensionWithAsciiCaseFolded)
{
    const struct {
        const char* path;
        const char* wanted;
        bool expected;
    } cases[] = {
        {"items.csv", ".csv", true},
        {"C:\\data\\ITEMS.CSV", ".csv", true},
        {"/home/u/Form.Tq3", ".tq3", true},
        {"items.csv.bak", ".csv", false},
        {"archive.bak.csv", ".csv", true},
        {"items.cs", ".csv", false},
        {"items.csvx", ".csv", false},
        {"csv", ".csv", false},
        {"items", ".csv", false},
        {"folder.csv/items", ".csv", false},
        {"folder.csv\\items", ".csv", false},
        {"items.", ".csv", false},
        {".csv", ".csv", true},
        {"", ".csv", false},
        // Only ASCII letters fold: bytes of other characters are compared as they are.
        {"items.\xC3\x89", ".\xC3\xA9", false},
        {"items.\xC3\xA9", ".\xC3\xA9", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasFileExtension(c.path, c.wanted), c.expected) << c.path << " ~ " << c.wanted;
}

// The fifth byte, 0xEE, shows that exactly four bytes are read; for example, 78 56 34 12 gives
// 0x12345678.
TEST(ReadLe32, TakesTheFirstByteAsTheLowest)
{
    const struct {
        uint8_t bytes[5];
        uint32_t value;
    } cases[] = {
        {{0x00, 0x00, 0x00, 0x00, 0xEE}, 0},
        {{0x01, 0x00, 0x00, 0x00, 0xEE}, 1},
        {{0x78, 0x56, 0x34, 0x12, 0xEE}, 0x12345678u},
        {{0x00, 0x00, 0x00, 0x80, 0xEE}, 0x80000000u},  // the top byte never sign-extends
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xEE}, 0xFFFFFFFFu},
        {{0x80, 0x81, 0x82, 0x83, 0xEE}, 0x83828180u},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadLe32(c.bytes), c.value) << std::hex << c.value;
}

// '[' and '{', like '@' and '`', differ by the same 0x20 as upper and lower case letters, so
// folding by that bit alone would wrongly equate them.
TEST(EqualsNoCase, FoldsAsciiLettersOnly)
{
    const struct {
        std::string a;
        std::string b;
        bool equal;
    } cases[] = {
        {"Basic", "basic", true},
        {"NEGOTIATE", "Negotiate", true},
        {"Passport1.4", "PASSPORT1.4", true},
        {"", "", true},
        {"Basic", "Basi", false},
        {"Basi", "Basic", false},
        {"Basic", "", false},
        {"[", "{", false},   // neighbours of the letters do not fold
        {"@", "`", false},
        {"\xC3\x89", "\xC3\xA9", false},
        {"\xC3\xA9", "\xC3\xA9", true},
        {std::string("a\0b", 3), std::string("A\0B", 3), true},  // every byte is compared
        {std::string("a\0b", 3), std::string("a\0c", 3), false},
    };
    for (const auto& c : cases) EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal) << c.a << " ~ " << c.b;
}

// The second argument is the set of characters skipped before the sign. "- 5" gives 0 because
// nothing is skipped between the sign and the digits. Values beyond 32 bits stick at INT32_MAX or
// INT32_MIN.
TEST(LeadingNumber, ReadsBlanksSignDigitsAndHoldsTheValueTo32Bits)
{
    const struct {
        const char* text;
        int32_t value;          // with the C library's blanks
        int32_t blanksAndTabs;  // with only blanks and tabs skipped
    } cases[] = {
        {"0", 0, 0},
        {"105", 105, 105},
        {"-85", -85, -85},
        {"+7", 7, 7},
        {"", 0, 0},
        {"abc", 0, 0},
        {"-", 0, 0},
        {"+-5", 0, 0},
        {"12abc", 12, 12},
        {"-90x", -90, -90},
        {" -90", -90, -90},
        {"\t 42", 42, 42},
        {"\n42", 42, 0},
        {"\r\v\f42", 42, 0},
        {"- 5", 0, 0},
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", 2147483647, 2147483647},
        {"-2147483648", INT32_MIN, INT32_MIN},
        {"-2147483649", INT32_MIN, INT32_MIN},
        {"99999999999", 2147483647, 2147483647},
        {"-99999999999", INT32_MIN, INT32_MIN},
        {"99999999999999999999999999999999", 2147483647, 2147483647},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LeadingNumber(c.text), c.value) << '"' << c.text << '"';
        EXPECT_EQ(LeadingNumber(c.text, " \t"), c.blanksAndTabs) << '"' << c.text << '"';
    }
}

// F_GETFD fails with -1 on a descriptor that is not open.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFd, ClosesWhatItHoldsUnlessReleased)
{
    int pipeFds[2];
    // A pipe gives two real descriptors, so closing one can be observed.
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    const int a = pipeFds[0];
    const int b = pipeFds[1];
    {
        platform::UniqueFd first(a);
        EXPECT_TRUE(first.Valid());
        platform::UniqueFd second(std::move(first));
        EXPECT_FALSE(first.Valid());
        EXPECT_EQ(second.Get(), a);
        platform::UniqueFd third(b);
        third = std::move(second);  // b is closed, a moves on
        EXPECT_FALSE(IsOpen(b));
        EXPECT_EQ(third.Get(), a);
        EXPECT_EQ(third.Release(), a);
        EXPECT_FALSE(third.Valid());
    }
    // After Release, the owner leaving scope does not close the descriptor.
    EXPECT_TRUE(IsOpen(a));
    {
        platform::UniqueFd held(a);
        // Reset closes at once and leaves the owner holding -1.
        held.Reset();
        EXPECT_FALSE(IsOpen(a));
        EXPECT_EQ(held.Get(), -1);
    }
}

bool Exists(const std::string& path)
{
    struct stat st {};
    // lstat does not follow links, so a link counts as existing even when its target is gone.
    return lstat(path.c_str(), &st) == 0;
}

class OwnedPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        // Falls back to /tmp when TMPDIR is unset or empty.
        folder_ = platform::CreateUniqueFolder(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", "owned");
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override { platform::RemoveTree(folder_); }

    std::string NewFile(const char* prefix) { return platform::CreateUniqueFile(folder_, prefix, ""); }
    // Returns an empty string if the inner file could not be made, so one emptiness check covers
    // both steps.
    std::string NewFolderWithAFile(const char* prefix)
    {
        const std::string folder = platform::CreateUniqueFolder(folder_, prefix);
        const std::string inside = platform::CreateUniqueFile(folder, "f", "");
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
        // A move-assignment removes the target's previous file and leaves the source empty.
        target = std::move(source);
        EXPECT_FALSE(Exists(first));
        EXPECT_TRUE(source.Empty());
        EXPECT_EQ(target.Path(), second);
        target = std::move(target);  // onto itself: nothing is removed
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
        // Release gives up ownership, so the kept folder outlives its owner.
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
        // A file owner removes an empty folder it was given, but a folder with a file inside
        // stays.
        platform::TempFile a(empty);
        platform::TempFile b(full);
    }
    EXPECT_FALSE(Exists(empty));
    EXPECT_TRUE(Exists(full));
}

} // namespace
