// The font formats on their own: the name rule, the 45-byte head, the byte sum,
// the first free index, the removal command and the list order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FontsFixture.h"
#include "operations/FontFile.h"

namespace {

// Copies the fixed 45-byte head into Bytes so gtest can compare it with an expected byte list and
// print any difference.
Bytes HeadBytes(const std::array<uint8_t, FontFile::kHeadSize>& head) { return Bytes(head.begin(), head.end()); }

TEST(FontName, BytesOutsidePrintableAsciiAndTheNineReservedCharactersAreRefused)
{
    const struct {
        std::string name;
        bool valid;
    } cases[] = {
        {"", true},
        {"MyFont 2", true},
        {"a-b_c.d,e;f=(g)[h]{i}~'", true},
        {std::string("del\x7F", 4), true},
        {"tab\there", false},
        {std::string("nul\0x", 5), false},
        {"line\n", false},
        {"\x1F", false},
        {"caf\xC3\xA9", false}, // UTF-8
        {"caf\xE9", false},     // an 8-bit code page
        {"\x80", false},
        {"\xFF", false},
        {"a\"b", false},
        {"a*b", false},
        {"a/b", false},
        {"a:b", false},
        {"a<b", false},
        {"a>b", false},
        {"a?b", false},
        {"a\\b", false},
        {"a|b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(FontFile::IsValidName(c.name), c.valid) << c.name;
}

TEST(FontHead, CarriesIndexNameChecksumAndSizeLittleEndian)
{
    // Offsets: six command bytes, the index at 6, the name at 7 to 21, zeros at 22 to 38, the
    // checksum at 39 and the size at 41, 45 bytes in all; 0x1234 goes out as 34 12.
    const Bytes expected = {0x1B, 0x69, 0x46, 0x66, 0x00, 0x00,                                  // ESC i F f 0 0
                            0x07,                                                                // index
                            'M',  'y',  'F',  'o',  'n',  't',  0, 0, 0, 0, 0, 0, 0, 0, 0,       // name field
                            0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 17 zeros
                            0x34, 0x12,                                                          // checksum 0x1234
                            0x78, 0x56, 0x34, 0x12};                                             // size 0x12345678
    EXPECT_EQ(HeadBytes(FontFile::BuildHead(7, "MyFont", 0x1234, 0x12345678)), expected);
}

TEST(FontHead, NameFieldHoldsAtMostFifteenBytesWithoutTerminator)
{
    // A 14-character name leaves one zero; 15 characters fill the field with no terminator; 20 are
    // cut to the first 15.
    const struct {
        std::string name;
        std::string field; // the 15 bytes at offset 7
    } cases[] = {
        {"", std::string(15, '\0')},
        {"ABCDEFGHIJKLMN", std::string("ABCDEFGHIJKLMN\0", 15)},
        {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"},
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNO"},
    };
    for (const auto& c : cases) {
        // Index, checksum and size are all zero, so only the name can put nonzero bytes into the
        // field.
        const auto head = FontFile::BuildHead(0, c.name, 0, 0);
        EXPECT_EQ(std::string(head.begin() + 7, head.begin() + 22), c.field) << c.name;
        // The zero field after the name stays zero however long the name.
        EXPECT_TRUE(std::all_of(head.begin() + 22, head.begin() + 39, [](uint8_t b) { return b == 0; })) << c.name;
    }
}

TEST(FirstFreeFontIndex, IsTheSmallestIndexNoFontUses)
{
    // The list order does not matter, and an index listed twice counts once: 0 0 1 still leaves 2
    // as the first free index.
    const struct {
        const char* what;
        std::vector<UserFontEntry> fonts;
        bool found;
        uint8_t index;
    } cases[] = {
        {"no fonts", {}, true, 0},
        {"0 1 2", FontsAt({0, 1, 2}), true, 3},
        {"1 2", FontsAt({1, 2}), true, 0},
        {"0 2", FontsAt({0, 2}), true, 1},
        {"unsorted 2 0 1 4", FontsAt({2, 0, 1, 4}), true, 3},
        // A list naming an index twice must not hand out an index that is taken.
        {"0 0 1", FontsAt({0, 0, 1}), true, 2},
    };
    for (const auto& c : cases) {
        // 0xEE is a sentinel no case expects, so each case proves the call wrote the index.
        uint8_t index = 0xEE;
        EXPECT_EQ(FontFile::FirstFreeIndex(c.fonts, &index), c.found) << c.what;
        EXPECT_EQ(index, c.index) << c.what;
    }

    std::vector<UserFontEntry> full;
    for (int i = 0; i < 256; ++i) full.push_back(FontEntry(static_cast<uint8_t>(i), "F"));
    uint8_t index = 0xEE;
    // Dropping index 255 from the full list leaves it as the only free one.
    full.pop_back();
    EXPECT_TRUE(FontFile::FirstFreeIndex(full, &index));
    EXPECT_EQ(index, 255);
    full.push_back(FontEntry(255, "F"));
    // With all 256 indexes taken the call returns false; the index it leaves behind is not
    // checked.
    EXPECT_FALSE(FontFile::FirstFreeIndex(full, &index));
}

TEST(RemoveFontCommand, AllOrOneIndexByte)
{
    // "*" puts 0x03 at byte 4 and index 0; a single index puts 0x02 there and the index in the
    // last byte. Decimal text with leading zeros ("0010" becomes 0x0A) and the empty string (0)
    // are accepted; values above 255, overflow, a sign, trailing letters and other text are
    // refused.
    const struct {
        std::string index;
        bool built;
        Bytes bytes;
    } cases[] = {
        {"*", true, {0x1B, 0x69, 0x46, 0x66, 0x03, 0x00, 0x00}},
        {"7", true, {0x1B, 0x69, 0x46, 0x66, 0x02, 0x00, 0x07}},
        {"255", true, {0x1B, 0x69, 0x46, 0x66, 0x02, 0x00, 0xFF}},
        {"0010", true, {0x1B, 0x69, 0x46, 0x66, 0x02, 0x00, 0x0A}},
        {"", true, {0x1B, 0x69, 0x46, 0x66, 0x02, 0x00, 0x00}},
        {"256", false, {}},
        {"99999999999999999999", false, {}},
        {"-1", false, {}},
        {"1a", false, {}},
        {"**", false, {}},
        {"ZERO", false, {}},
    };
    for (const auto& c : cases) {
        CDataBuffer buffer;
        EXPECT_EQ(GenerateRemoveFontCommand(&buffer, c.index), c.built) << c.index;
        // A refused index leaves the buffer empty.
        EXPECT_EQ(Bytes(buffer.Data(), buffer.Data() + buffer.Size()), c.bytes) << c.index;
    }
    // A null buffer is refused even for "*".
    EXPECT_FALSE(GenerateRemoveFontCommand(nullptr, "*"));
}

TEST(FontListOrder, SortsByTheIndexByteAsUnsigned)
{
    // 128 and 200 have the high bit set; compared as unsigned, they sort after 3.
    std::vector<UserFontEntry> list = {FontEntry(200, "C"), FontEntry(3, "A"), FontEntry(128, "B"), FontEntry(0, "Z")};
    std::stable_sort(list.begin(), list.end(), CompareFontIndex);
    std::vector<int> order;
    for (const auto& e : list) order.push_back(e.Index());
    EXPECT_EQ(order, (std::vector<int>{0, 3, 128, 200}));
    // Equal indexes compare false both ways, so stable_sort keeps such entries in their listed
    // order.
    EXPECT_FALSE(CompareFontIndex(FontEntry(5, "a"), FontEntry(5, "b")));
}

} // namespace
