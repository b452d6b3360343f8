// The 40-byte font record and the framing of the font-list reply.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "connections/UserFontEntry.h"

namespace {

// Font slot 3, "Mincho", checksum 0xBEEF, 0x00012000 bytes.
const uint8_t kMincho[40] = {
    0x03, 0x99, 'M',  'i',  'n',  'c',  'h',  'o',  0x00, 'x',  // 0-9
    'x',  'x',  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 10-19
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 20-29
    0x00, 0x00, 0x00, 0x00, 0xEF, 0xBE, 0x00, 0x20, 0x01, 0x00, // 30-39
};

// Joins a size field and records with no checks, so the cases can build replies whose size field
// disagrees with their contents.
std::vector<uint8_t> Reply(const std::vector<uint8_t>& sizeField, const std::vector<std::vector<uint8_t>>& records)
{
    std::vector<uint8_t> out = sizeField;
    for (const auto& r : records) {
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

// Index at byte 0 and name from byte 2; byte 1, the checksum and the size stay zero.
std::vector<uint8_t> Record(uint8_t index, const char* name)
{
    std::vector<uint8_t> r(40, 0);
    r[0] = index;
    std::memcpy(r.data() + 2, name, std::strlen(name));
    return r;
}

TEST(UserFontEntryTest, FieldsComeFromTheRecord)
{
    UserFontEntry entry;
    // In kMincho the checksum is the low-first pair at 34 and 35, and the size is the four bytes
    // at 36 to 39: 00 20 01 00 gives 0x00012000.
    ASSERT_TRUE(entry.Assign(kMincho, sizeof kMincho));
    EXPECT_EQ(entry.Index(), 3);
    EXPECT_EQ(entry.Name(), "Mincho"); // stops at the first zero byte
    EXPECT_EQ(entry.Checksum(), 0xBEEF);
    EXPECT_EQ(entry.DataSize(), 0x00012000u);
    EXPECT_EQ(0, std::memcmp(entry.bytes.data(), kMincho, 40)); // kept unchanged
}

TEST(UserFontEntryTest, NameWithoutTerminatorStaysInsideItsField)
{
    UserFontEntry entry;
    std::vector<uint8_t> r(40, 'A'); // no zero byte anywhere
    // The name field is 32 bytes, offsets 2 to 33, so without a zero byte Name stops there rather
    // than reading into the checksum.
    ASSERT_TRUE(entry.Assign(r.data(), r.size()));
    EXPECT_EQ(entry.Name(), std::string(32, 'A'));
    // A record shorter than 40 bytes is refused.
    EXPECT_FALSE(entry.Assign(r.data(), 39));
}

// A reply, the result ParseReply must give for it, and the indexes it must leave in the list.
struct FramingCase {
    const char* what;
    std::vector<uint8_t> reply;
    int32_t result;
    std::vector<uint8_t> indexes;
};

TEST(FontListTest, ReplyFraming)
{
    // The size field counts record bytes only, not itself: two records announce 80, and an empty
    // list announces 0.
    std::vector<FramingCase> cases = {
        {"empty list", {0x00, 0x00, 0x00, 0x00}, -1, {}},
        {"two records", Reply({80, 0, 0, 0}, {Record(7, "A"), Record(2, "B")}), -1, {7, 2}},
        {"size not a multiple of 40", Reply({50, 0, 0, 0}, {Record(1, "A"), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}), 300, {}},
        {"size 41", Reply({41, 0, 0, 0}, {Record(1, "A"), {0}}), 300, {}},
        {"fewer bytes than announced", Reply({80, 0, 0, 0}, {Record(1, "A")}), 300, {}},
        {"more bytes than announced", Reply({40, 0, 0, 0}, {Record(1, "A"), Record(2, "B")}), 300, {}},
        {"size field cut short", {0x28, 0x00, 0x00}, 300, {}},
        // 0xFFFFFFD8 is a multiple of 40; it must not wrap into a match.
        {"huge announced size", {0xD8, 0xFF, 0xFF, 0xFF}, 300, {}},
    };
    // 1600 bytes (0x0640): the second byte of the size field counts 256s.
    FramingCase forty{"forty records", {0x40, 0x06, 0x00, 0x00}, -1, {}};
    // Forty records of 40 bytes each make the 1600 bytes the size field announces.
    for (uint8_t i = 0; i < 40; ++i) {
        const auto r = Record(i, "F");
        forty.reply.insert(forty.reply.end(), r.begin(), r.end());
        forty.indexes.push_back(i);
    }
    cases.push_back(forty);
    // Every rejected case expects an empty list, so a failed parse leaves nothing behind.
    for (const FramingCase& c : cases) {
        std::vector<UserFontEntry> fonts;
        EXPECT_EQ(FontList::ParseReply(c.reply.data(), c.reply.size(), &fonts), c.result) << c.what;
        std::vector<uint8_t> indexes;
        for (const auto& f : fonts) {
            indexes.push_back(f.Index());
        }
        EXPECT_EQ(indexes, c.indexes) << c.what;
    }
}

TEST(FontListTest, PiecesForAReplyThatComesInParts)
{
    const uint8_t head[] = {0x78, 0x00, 0x00, 0x00}; // 120 bytes: three records
    uint32_t total = 0;
    // ReadTotalSize needs all four size bytes; with three it reports false.
    EXPECT_FALSE(FontList::ReadTotalSize(head, 3, &total));
    ASSERT_TRUE(FontList::ReadTotalSize(head, 4, &total));
    EXPECT_EQ(total, 120u);
    // A valid total is any multiple of 40, zero included.
    EXPECT_TRUE(FontList::IsValidTotalSize(0));
    EXPECT_TRUE(FontList::IsValidTotalSize(120));
    EXPECT_FALSE(FontList::IsValidTotalSize(41));

    std::vector<UserFontEntry> fonts = {UserFontEntry{}};
    const std::vector<uint8_t> records = Reply({}, {Record(5, "X"), Record(6, "Y")});
    // 79 bytes is not a whole number of records.
    EXPECT_FALSE(FontList::AppendRecords(records.data(), 79, &fonts));
    EXPECT_EQ(fonts.size(), 1u); // nothing appended on a bad size
    ASSERT_TRUE(FontList::AppendRecords(records.data(), 80, &fonts));
    ASSERT_EQ(fonts.size(), 3u); // appended after what was there
    EXPECT_EQ(fonts[1].Name(), "X");
    EXPECT_EQ(fonts[2].Index(), 6);
}

} // namespace
