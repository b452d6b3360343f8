// The break sequences of a barcode's data and the Num-field marks they move.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "barcodes/BarcodeData.h"

namespace {

TEST(BarcodeDataTest, BreakSequencesMoveTheMarks)
{
    struct Case {
        std::u16string text;
        int32_t start, end;
        std::u16string replaced;
        int32_t newStart, newEnd;
    };
    for (const Case& c : {Case{u"\\d\\aAB", 4, 6, u"|AB", 1, 3}, Case{u"AB\\D\\a", 0, 1, u"AB|", 0, 1},
                          // a mark inside the sequence moves behind its "|"
                          Case{u"A\\d\\aB", 2, 6, u"A|B", 2, 3}, Case{u"\\d\\a", 0, 4, u"|", 0, 1},
                          // "\\" is passed over whole; a mark between its backslashes stays
                          Case{u"\\\\d\\a", 1, 5, u"\\\\d\\a", 1, 5}, Case{u"\\d\\x", 0, 4, u"\\d\\x", 0, 4},
                          Case{u"x", -1, -1, u"x", -1, -1}}) {
        CCnvLyfText::NumFieldText in;
        in.text = c.text;
        in.start = c.start;
        in.end = c.end;
        const CCnvLyfText::NumFieldText out = CBarcodeData::ReplaceBreakSequences(in);
        EXPECT_EQ(c.replaced, out.text);
        EXPECT_EQ(c.newStart, out.start);
        EXPECT_EQ(c.newEnd, out.end);
    }
}

} // namespace
