/*
 * These tests cover CDataBuffer, a byte block that starts as 1024 zeroed bytes. When it grows it
 * takes twice its capacity, or the exact size needed when that is larger, and it keeps every byte
 * past its size zero. Null, empty and oversized appends are refused with no change. RemovePattern
 * deletes non-overlapping matches from left to right without shrinking the capacity, and it also
 * works when the pattern lies inside the buffer itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "operations/DataBuffer.h"

namespace {

std::string Content(const CDataBuffer& b) { return std::string(reinterpret_cast<const char*>(b.Data()), b.Size()); }

// Checks that every byte between the size and the capacity is zero.
bool ZeroBeyondSize(const CDataBuffer& b)
{
    for (uint32_t i = b.Size(); i < b.Capacity(); ++i)
        if (b.Data()[i] != 0) return false;
    return true;
}

TEST(CDataBuffer, StartsWithAZeroedKilobyte)
{
    CDataBuffer b;
    EXPECT_EQ(b.Capacity(), 1024u);
    EXPECT_EQ(b.Size(), 0u);
    ASSERT_NE(b.Data(), nullptr);
    EXPECT_TRUE(ZeroBeyondSize(b));
}

// 1500 needs less than 2 × 1024 = 2048, so the capacity doubles. 10 + 3000 = 3010 is over 2048, so
// the capacity becomes exactly 3010. 1000 + 25 = 1025 just overflows and doubles. 1024 fits
// exactly and causes no growth. 2048 + 1 doubles to 4096.
TEST(CDataBuffer, GrowsToTwiceOrToWhatIsNeeded)
{
    struct Case {
        uint32_t first;  // bytes appended first (0: none)
        uint32_t second; // then these
        uint32_t capacity;
    } cases[] = {
        {0, 1500, 2048}, {10, 3000, 3010}, {1024, 0, 1024}, {1000, 25, 2048}, {2048, 1, 4096},
    };
    for (const Case& c : cases) {
        CDataBuffer b;
        std::vector<uint8_t> a(c.first, 'a');
        std::vector<uint8_t> z(c.second, 'z');
        if (c.first) {
            ASSERT_TRUE(b.Append(a.data(), c.first));
        }
        if (c.second) {
            ASSERT_TRUE(b.Append(z.data(), c.second));
        }
        EXPECT_EQ(b.Capacity(), c.capacity) << c.first << "+" << c.second;
        EXPECT_EQ(Content(b), std::string(c.first, 'a') + std::string(c.second, 'z'));
        EXPECT_TRUE(ZeroBeyondSize(b));
    }
}

TEST(CDataBuffer, RefusedAppendsChangeNothing)
{
    CDataBuffer b;
    ASSERT_TRUE(b.Append("ab", 2));
    EXPECT_FALSE(b.Append(nullptr, 5));
    EXPECT_FALSE(b.Append("x", 0));
    // A size past 4 GiB is refused before anything is allocated or copied.
    EXPECT_FALSE(b.Append("x", 0xFFFFFFFFu));
    EXPECT_EQ(Content(b), "ab");
    EXPECT_EQ(b.Capacity(), 1024u);
}

// Matching restarts after each removed match, so "aaa" minus "aa" leaves "a". An empty pattern, or
// one longer than the data, leaves everything.
TEST(CDataBuffer, RemovePatternDropsNonOverlappingMatches)
{
    struct Case {
        std::string bytes;
        std::string pattern;
        std::string result;
    } cases[] = {
        {"A\r\nB\r\n", "\r\n", "AB"},
        {"aaa", "aa", "a"},
        {"aaaa", "aa", ""},
        {"xyz", "xyzw", "xyz"},
        {"abcabc", "c", "abab"},
        {"abc", "", "abc"},
        {"", "a", ""},
        {"\x1B\x69\x53\x1B\x69", "\x1B\x69", "\x53"},
    };
    for (const Case& c : cases) {
        CDataBuffer b;
        if (!c.bytes.empty()) {
            ASSERT_TRUE(b.Append(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())));
        }
        b.RemovePattern(c.pattern.data(), static_cast<uint32_t>(c.pattern.size()));
        EXPECT_EQ(Content(b), c.result) << c.bytes << " - " << c.pattern;
        EXPECT_EQ(b.Capacity(), 1024u);
        EXPECT_TRUE(ZeroBeyondSize(b));
    }
}

TEST(CDataBuffer, PatternInsideTheBufferItselfStillWorks)
{
    CDataBuffer b;
    ASSERT_TRUE(b.Append("abXab", 5));
    // The pattern points into the bytes being rewritten, yet both copies of "ab" are still found.
    b.RemovePattern(b.Data(), 2); // "ab", taken from the block being rewritten
    EXPECT_EQ(Content(b), "X");
}

} // namespace
