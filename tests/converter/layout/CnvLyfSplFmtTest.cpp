// The pieces of an object format record: the object's place in dots, its name as
// words, its name number and rank, and the anchor code of a text (first-family
// build, R 203).
#include "LayoutBodySupport.h"

#include "text/CnvChar.h"
#include "layout/CnvLyfFmt.h"
#include "layout/CnvLyfSplFmt.h"
#include "core/ConverterState.h"

#include <gtest/gtest.h>

namespace {

using namespace lyfbody;

// Each case clips the rectangle to the print area and converts the edges to dots. With Unit 203
// the values come straight from the units: {100, 50, 400, 150} gives x 100, width 400 - 100 = 300,
// height 150 - 50 = 100, and y 576 - 150 = 426, so y is measured up from the area's bottom edge.
TEST(ObjectGeometryTest, EachEdgeInDotsOnItsOwnInsideThePrintArea)
{
    struct Case {
        const char* what;
        LyfRect rect;
        LyfRect area;
        int32_t unit;
        ObjectGeometry geometry; // x, width, height, y
    };
    // The shared print area is 400 units wide and 576 high. When the rectangle misses it, x, width
    // and height are 0 and y is the area's bottom in dots, for example 576.
    const LyfRect area{0, 0, 400, 576};
    const Case cases[] = {
        {"inside, Unit = R", {100, 50, 400, 150}, area, 203, {100, 300, 100, 426}},
        {"entirely outside", {500, 0, 600, 10}, area, 203, {0, 0, 0, 576}},
        {"cut on two sides", {-50, 560, 100, 600}, area, 203, {0, 100, 16, 0}},
        {"Unit 406: half the units", {100, 50, 400, 150}, {0, 0, 800, 1152}, 406, {50, 150, 50, 501}},
        // dots(1) = 0.8 -> 1, dots(3) = 2.4 -> 2, dots(576) = 460.3 -> 460: the width
        // is 1, not dots(2) = 2.
        {"Unit 254: edges rounded one by one", {1, 1, 3, 3}, area, 254, {1, 1, 1, 458}},
        {"a rectangle turned inside out is empty", {300, 50, 100, 150}, area, 203, {0, 0, 0, 576}},
        {"an empty print area meets nothing", {100, 50, 400, 150}, {0, 288, 400, 288}, 203, {0, 0, 0, 288}},
        {"Unit 0: every dots() -1", {100, 50, 400, 150}, area, 0, {-1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The trace names the case, so a failure inside the loop shows which row broke.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.geometry, CCnvLyfSplFmt::Geometry(c.rect, c.area, c.unit));
    }
}

// The state is reset before and after each test because the cases change the language through a
// static setter.
class NameTest : public testing::Test {
protected:
    void SetUp() override { ResetConverterState(); }
    void TearDown() override { ResetConverterState(); }
};

TEST_F(NameTest, NameWordsOneCodePageBytePerWordPaddedWithBlanks)
{
    using W = std::array<uint16_t, 20>;
    // Builds the 20 expected words: every word starts as a blank (0x20) and the given head
    // overwrites the front. For the empty name, the head {0} makes the first word 0.
    auto padded = [](std::initializer_list<uint16_t> head) {
        W w;
        w.fill(0x20);
        std::copy(head.begin(), head.end(), w.begin());
        return w;
    };
    struct Case {
        int32_t language;
        std::u16string name;
        W words;
    };
    const Case cases[] = {
        {'0', u"Price3", padded({'P', 'r', 'i', 'c', 'e', '3'})},
        {'0', u"", padded({0})},
        {'0', u"ABCDEFGHIJKLMNOPQRSTUVWXY",
         padded({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T'})},
        {'0', u"\u00e9\u20ac", padded({0xE9, 0x80})},
        // Shift_JIS: each kana two bytes; the tenth would need words 20 and 21.
        {'1', u"Aあいうえおかきくけこ",
         padded({'A', 0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4, 0x82, 0xA6, 0x82, 0xA8, 0x82, 0xA9, 0x82, 0xAB, 0x82, 0xAD,
                 0x82, 0xAF})},
        {'1', u"\uff71B", padded({0xB1, 'B'})},
    };
    for (const Case& c : cases) {
        // The language picks the code page, so it must be set before the name is converted.
        CCnvChar::SetLanguage(c.language);
        EXPECT_EQ(c.words, CCnvLyfSplFmt::NameWords(c.name)) << static_cast<int>(c.name.size()) << " units";
    }
}

// Only the first 19 characters are scanned, and at most the last four digits count. "Item12345"
// gives 2345, "ABCDEFGHIJKLMNOPQR12" ends at "R1" and gives 1, and a name with no trailing ASCII
// digit gives 0xFFFF.
TEST_F(NameTest, NameNumberIsTheTrailingDigitsOfTheFirst19Characters)
{
    struct Case {
        std::u16string name;
        uint16_t number;
    };
    const Case cases[] = {
        {u"Price3", 3},
        {u"Price12", 12},
        {u"Name", 0xFFFF},
        {u"", 0xFFFF},
        {u"0", 0},
        {u"9999", 9999},
        {u"A0007", 7},
        {u"Item12345", 2345},         // at most four digits
        {u"ABCDEFGHIJKLMNOPQR12", 1}, // the 20th character is not looked at
        {u"ABCDEFGHIJKLMNOPQRS5", 0xFFFF},
        {u"Price3a", 0xFFFF},
        {u"Price\uff13", 0xFFFF}, // a full-width digit is no digit
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.number, CCnvLyfSplFmt::NameNumber(c.name)) << static_cast<int>(c.name.size());
}

// Ranks start at 1 and rise with the name number, and equal numbers keep their position order. {3,
// 0xFFFF, 12, 0xFFFF} ranks 3 first and 12 second, then the two 0xFFFF entries in order, giving
// {1, 3, 2, 4}. An empty list gives an empty list.
TEST(ObjectOrderTest, RankedByNameNumberTiesByPosition)
{
    struct Case {
        std::vector<uint16_t> numbers;
        std::vector<uint16_t> orders;
    };
    const Case cases[] = {
        {{3, 0xFFFF, 12, 0xFFFF}, {1, 3, 2, 4}}, // Price3, Name, Price12, Logo
        {{5, 5, 1}, {2, 3, 1}},
        {{0xFFFF, 0xFFFF, 0xFFFF}, {1, 2, 3}},
        {{9999, 0, 0xFFFF, 0}, {3, 1, 4, 2}},
        {{}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.orders, CCnvLyfFmt::RankByNameNumber(c.numbers));
}

// In the table, alignments 0, 3 and -1 share one row, and vertical 0xFFFF gives the same codes as
// vertical 2.
TEST(TextAnchorTest, AlignmentAndVerticalAlignment)
{
    const int32_t alignments[] = {1, 2, 0, 3, -1};
    const uint16_t verticals[] = {0, 1, 2, 0xFFFF};
    // Rows: the alignments above; columns: the vertical alignments above.
    const uint8_t expected[5][4] = {
        {2, 9, 7, 7}, {3, 5, 8, 8}, {1, 4, 6, 6}, {1, 4, 6, 6}, {1, 4, 6, 6},
    };
    // Every alignment is tried with every vertical alignment, and the failure message prints the
    // pair.
    for (size_t a = 0; a < 5; ++a)
        for (size_t v = 0; v < 4; ++v)
            EXPECT_EQ(expected[a][v], CCnvLyfSplFmt::TextAnchorCode(alignments[a], verticals[v]))
                << alignments[a] << "/" << verticals[v];
}

} // namespace
