// The paper table: lookup by 16-bit key, the record handed out, merging with
// replacement, and the 99-entry limit.
#include "LayoutTestSupport.h"

#include "layout/reader/PaperTbl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

using lyftest::Bytes;
using lyftest::Paper;

class PaperTblTest : public testing::Test {
protected:
    void SetUp() override { ResetConverterState(); }
    void TearDown() override { ResetConverterState(); }

    static void Add(const std::vector<Paper>& papers)
    {
        const Bytes records = lyftest::FileRecords(papers);
        CPaperTbl::AddRecords(records, papers.size());
    }
    // The buffer is filled with 0xEE first, so any byte that CopyRecord does not write would show
    // in the comparison.
    static Bytes Copied(int32_t id)
    {
        std::array<uint8_t, CPaperTbl::kRecordSize> out{};
        out.fill(0xEE);
        CPaperTbl(id).CopyRecord(out);
        return Bytes(out.begin(), out.end());
    }
};

// Fields are little-endian 16-bit values at 5 (offset), 7 (width), 20 (id), 114 (top) and 121
// (bottom). Bytes set to 0x99 next to them would corrupt any misplaced read. The buffer handed to
// AddRecords carries one extra leading byte, so every field sits one byte later there.
TEST_F(PaperTblTest, FieldsAreReadFromTheirOffsets)
{
    Bytes paper(126, 0);
    for (size_t at : {4, 9, 19, 22, 113, 116, 120, 123}) paper[at] = 0x99; // neighbours of the fields
    paper[5] = 0x10;
    paper[6] = 0x01; // offset 272
    paper[7] = 0x40;
    paper[8] = 0x02;   // printable width 576
    paper[20] = 0x07;  // id 7
    paper[114] = 0x18; // top margin 24
    paper[121] = 0x2F;
    paper[122] = 0x01;       // bottom margin 303
    Bytes record(127, 0x55); // the file's leading byte, then the paper record
    std::copy(paper.begin(), paper.end(), record.begin() + 1);
    CPaperTbl::AddRecords(record, 1);

    const CPaperTbl found(7);
    EXPECT_EQ(0, found.GetIndex());
    EXPECT_EQ(272, found.GetOffset());
    EXPECT_EQ(576, found.GetPrintWidth());
    EXPECT_EQ(24, found.GetTopMargin());
    EXPECT_EQ(303, found.GetBottomMargin());
    EXPECT_EQ(paper, Copied(7)) << "the record without the file's leading byte";
}

// The id is compared with the unsigned 16-bit key without truncation: -1 is not 0xFFFF, and 70000
// is not 0x1170. A failed lookup reports index 0 and zero for every field, and 0 itself is no key.
TEST_F(PaperTblTest, LookupComparesTheIdWithTheUnsignedKey)
{
    Add({{1, 11, 12, 13, 14, 0x10},
         {2, 21, 22, 23, 24, 0x20},
         {0xFFFF, 31, 32, 33, 34, 0x30},
         {0x1170, 41, 42, 43, 44, 0x40}});
    struct Case {
        int32_t id;
        int32_t index, offset, width, top, bottom;
    };
    const Case cases[] = {
        {1, 0, 11, 12, 13, 14},      {2, 1, 21, 22, 23, 24}, {65535, 2, 31, 32, 33, 34},
        {0x1170, 3, 41, 42, 43, 44}, {-1, 0, 0, 0, 0, 0}, // not the key 0xFFFF
        {70000, 0, 0, 0, 0, 0},                           // 70000 = 0x11170: not the key 0x1170
        {0, 0, 0, 0, 0, 0},          {3, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const CPaperTbl p(c.id);
        EXPECT_EQ(c.index, p.GetIndex());
        EXPECT_EQ(c.offset, p.GetOffset());
        EXPECT_EQ(c.width, p.GetPrintWidth());
        EXPECT_EQ(c.top, p.GetTopMargin());
        EXPECT_EQ(c.bottom, p.GetBottomMargin());
    }
}

// An unknown id copies slot 0, which is all zero bytes while nothing has been loaded.
TEST_F(PaperTblTest, AnUnknownIdCopiesTheFirstEntry)
{
    EXPECT_EQ(Bytes(126, 0), Copied(5)) << "a table never loaded holds zero bytes";
    Add(lyftest::Papers({8, 9}, 0x40));
    EXPECT_EQ(lyftest::PaperRecord(lyftest::Papers({8}, 0x40)[0]), Copied(5));
    EXPECT_EQ(lyftest::PaperRecord(lyftest::Papers({9}, 0x40)[0]), Copied(9));
}

// ClearTable drops the entry count to 0, so lookups fail. The bytes stay, and an unknown id still
// copies slot 0.
TEST_F(PaperTblTest, ClearingKeepsTheBytesButFindsNothing)
{
    Add(lyftest::Papers({4}, 0x70));
    CPaperTbl::ClearTable();
    EXPECT_EQ(0, CPaperTbl::GetEntryCount());
    EXPECT_EQ(0, CPaperTbl(4).GetPrintWidth());
    EXPECT_EQ(lyftest::PaperRecord(lyftest::Papers({4}, 0x70)[0]), Copied(4));
}

// A key already in the table is overwritten in place, and a new key is appended after the existing
// entries.
TEST_F(PaperTblTest, MergingReplacesByKeyAndAppendsNewPapers)
{
    Add(lyftest::Papers({1, 2}, 0x10));
    Add(lyftest::Papers({2, 3}, 0x80));
    EXPECT_EQ(3, CPaperTbl::GetEntryCount());
    EXPECT_EQ(1, CPaperTbl(2).GetIndex()) << "a replaced entry keeps its place";
    EXPECT_EQ(lyftest::PaperRecord(lyftest::Papers({2}, 0x80)[0]), Copied(2));
    EXPECT_EQ(lyftest::PaperRecord(lyftest::Papers({1}, 0x10)[0]), Copied(1));
    EXPECT_EQ(2, CPaperTbl(3).GetIndex());

    // Within one call too, the later of two equal keys wins.
    ResetConverterState();
    Add({{6, 1, 1, 1, 1, 0}, {6, 2, 2, 2, 2, 0}});
    EXPECT_EQ(1, CPaperTbl::GetEntryCount());
    EXPECT_EQ(2, CPaperTbl(6).GetPrintWidth());

    Add({});
    EXPECT_EQ(1, CPaperTbl::GetEntryCount());
}

// Of 120 records only ids 1 to 99 are taken. Once the table is full, the next call merges its
// first record if that key already exists and then stops, so 51 keeps width 510. A first record
// with a new key stops the merge at once, so 52 keeps 520.
TEST_F(PaperTblTest, AFullTableTakesOneMoreRecordAtMost)
{
    std::vector<Paper> many;
    for (uint16_t id = 1; id <= 120; ++id) many.push_back({id, 0, static_cast<uint16_t>(id * 10), 0, 0, 0});
    Add(many);
    EXPECT_EQ(99, CPaperTbl::GetEntryCount());
    EXPECT_EQ(990, CPaperTbl(99).GetPrintWidth());
    EXPECT_EQ(0, CPaperTbl(100).GetPrintWidth());

    // The next file: its first record replaces an entry, then merging stops.
    Add({{50, 0, 7, 0, 0, 0}, {51, 0, 8, 0, 0, 0}});
    EXPECT_EQ(7, CPaperTbl(50).GetPrintWidth());
    EXPECT_EQ(510, CPaperTbl(51).GetPrintWidth());

    // A first record with a new key finds no room and ends the merge as well.
    Add({{200, 0, 9, 0, 0, 0}, {52, 0, 9, 0, 0, 0}});
    EXPECT_EQ(0, CPaperTbl(200).GetPrintWidth());
    EXPECT_EQ(520, CPaperTbl(52).GetPrintWidth());
    EXPECT_EQ(99, CPaperTbl::GetEntryCount());
}

// The count asks for 2 records, but 253 bytes hold only one whole record of 127 bytes, so only
// paper 1 is added.
TEST_F(PaperTblTest, OnlyWholeRecordsInsideTheBufferAreRead)
{
    const Bytes records = lyftest::FileRecords(lyftest::Papers({1, 2}));
    const Bytes cut(records.begin(), records.end() - 1);
    CPaperTbl::AddRecords(cut, 2);
    EXPECT_EQ(1, CPaperTbl::GetEntryCount());
    EXPECT_EQ(0, CPaperTbl(2).GetPrintWidth());
}

} // namespace
