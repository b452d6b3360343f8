// The line/font record of a text in a 203 dpi build, from its Font and Alignment
// keys, and its bytes in the file. Expected words are written out from the record
// layout.
#include "ObjectsTestSupport.h"
#include "RecordsSupport.h"

#include "layout/objects/CnvLyfLF.h"

#include <gtest/gtest.h>

namespace {

using namespace records;
using objtest::Words;

using CnvLyfLFTest = objtest::ObjectsFixture;

TEST_F(CnvLyfLFTest, TextLineFontRecordFollowsFontAndAlignment)
{
    SetFonts(kFonts);
    struct Case {
        const char* keys;
        int unit;
        Words record;
    };
    const Case cases[] = {
        // Printer faces carry their class and flag 0; the alignment's upper bit lands
        // in the high word.
        {"Font=Letter Gothic,0,0,0,0,0,24,0\nAlignment=2\n", 203, {LF0, 24, 1, 0x0011, 0x0001, 24, 0, LF1}},
        {"Font=Varnholt,0,0,0,0,0,30,0\n", 203, {LF0, 30, 3, 0x0011, 0, 30, 0, LF1}},
        {"Font=Quenford,0,0,0,0,0,30,0\n", 203, {LF0, 30, 2, 0x0011, 0, 30, 0, LF1}},
        // Other faces: the font list by exact name, classed by family.
        {"Font=letter gothic,0,0,0,0,0,30,0\n", 203, {LF0, 30, 1, 0x0011, 0, 30, 1, LF1}},
        {"Font=Orlen Book,0,0,0,0,0,30,0\n", 203, {LF0, 30, 2, 0x0011, 0, 30, 1, LF1}},
        {"Font=Gridwell Mono,0,0,0,0,0,30,0\n", 203, {LF0, 30, 1, 0x0011, 0, 30, 1, LF1}},
        {"Font=Swisson,0,0,0,0,0,30,0\n", 203, {LF0, 30, 3, 0x0011, 0, 30, 1, LF1}},
        {"Font=Scripta,0,0,0,0,0,30,0\n", 203, {LF0, 30, 3, 0x0011, 0, 30, 1, LF1}},
        {"Font=Unlisted Face,0,0,0,0,0,30,0\n", 203, {LF0, 30, 3, 0x0011, 0, 30, 1, LF1}},
        {"Font=orlen book,0,0,0,0,0,30,0\n", 203, {LF0, 30, 3, 0x0011, 0, 30, 1, LF1}},
        {"Font=LETTER GOTHIC,0,0,0,0,0,30,0\n", 203, {LF0, 30, 3, 0x0011, 0, 30, 1, LF1}},
        // Decoration codes from I7, else I2.
        {"Font=Varnholt,0,0,0,0,0,30,1\n", 203, {LF0, 30, 3, 0x0311, 0, 30, 0, LF1}},
        {"Font=Varnholt,0,0,0,0,0,30,2\n", 203, {LF0, 30, 3, 0x0411, 0, 30, 0, LF1}},
        {"Font=Varnholt,0,1,0,0,0,30,4\n", 203, {LF0, 30, 3, 0x0211, 0, 30, 0, LF1}},
        {"Font=Varnholt,0,1,0,0,0,30,3\n", 203, {LF0, 30, 3, 0x0111, 0, 30, 0, LF1}},
        {"Font=Varnholt,0,1,0,0,0,30,7\n", 203, {LF0, 30, 3, 0x0111, 0, 30, 0, LF1}},
        {"Font=Varnholt,0,0,0,0,0,30,7\n", 203, {LF0, 30, 3, 0x0011, 0, 30, 0, LF1}},
        {"Font=Varnholt,0,1,0,0,0,30,-5\n", 203, {LF0, 30, 3, 0x0111, 0, 30, 0, LF1}},
        {"Font=Varnholt,0,2,0,0,0,30,0\n", 203, {LF0, 30, 3, 0x0011, 0, 30, 0, LF1}},
        // Style bits from I3 and I1.
        {"Font=Varnholt,1,0,1,0,0,30,0\n", 203, {LF0, 30, 3, 0x6011, 0, 30, 0, LF1}},
        {"Font=Varnholt,0,0,5,0,0,30,0\n", 203, {LF0, 30, 3, 0x2011, 0, 30, 0, LF1}},
        {"Font=Varnholt,-1,0,0,0,0,30,0\n", 203, {LF0, 30, 3, 0x4011, 0, 30, 0, LF1}},
        // Alignment codes, and all fields together.
        {"Font=Varnholt,0,0,0,0,0,30,0\nAlignment=1\n", 203, {LF0, 30, 3, 0x8011, 0, 30, 0, LF1}},
        {"Font=Varnholt,0,0,0,0,0,30,0\nAlignment=3\n", 203, {LF0, 30, 3, 0x0011, 0, 30, 0, LF1}},
        {"Font=Varnholt,0,0,0,0,0,30,0\nAlignment=x\n", 203, {LF0, 30, 3, 0x0011, 0, 30, 0, LF1}},
        {"Font=Varnholt,1,0,1,0,0,30,2\nAlignment=1\n", 203, {LF0, 30, 3, 0xE411, 0, 30, 0, LF1}},
        {"Font=Varnholt,1,0,1,0,0,30,2\nAlignment=2\n", 203, {LF0, 30, 3, 0x6411, 1, 30, 0, LF1}},
        // The size in dots: 24 units of 1/100 inch are 48.72 dots.
        {"Font=Varnholt,0,0,0,0,0,24,0\n", 100, {LF0, 49, 3, 0x0011, 0, 49, 0, LF1}},
        {"Font=Varnholt,0,0,0,0,0,24,0\n", 0, {LF0, 0xFFFF, 3, 0x0011, 0, 0xFFFF, 0, LF1}},
        {"Font=Varnholt,0,0,0,0,0,-24,0\n", 203, {LF0, 0xFFE8, 3, 0x0011, 0, 0xFFE8, 0, LF1}},
        // No integers: all codes 0; the face alone is still classed.
        {"Font=Quenford\n", 203, {LF0, 0, 2, 0x0011, 0, 0, 0, LF1}},
        {"Font=Swisson\n", 203, {LF0, 0, 3, 0x0011, 0, 0, 1, LF1}},
        {"Alignment=2\n", 203, {LF0, 0, 3, 0x0011, 1, 0, 1, LF1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        CLyfFile layout = Open(TextLayout(c.unit, c.keys));
        EXPECT_EQ(c.record, Written([&](CTq3File& f) { CCnvLyfLF().WriteTextLineFont(layout, f, 0); }));
    }
}

TEST_F(CnvLyfLFTest, LineFontRecordBytesAreLittleEndianWords)
{
    CLyfFile layout = Open(TextLayout(203, "Font=Letter Gothic,0,0,0,0,0,24,0\nAlignment=2\n"));
    const std::string file = File("bytes.tq3");
    {
        CTq3File tq3(WideFile("bytes.tq3"), ConverterFile::modeCreate | ConverterFile::modeReadWrite);
        CCnvLyfLF().WriteTextLineFont(layout, tq3, 0);
        tq3.Close();
    }
    const objtest::Bytes expected = {0x10, 0xF7, 0x18, 0x00, 0x01, 0x00, 0x11, 0x00,
                                     0x01, 0x00, 0x18, 0x00, 0x00, 0x00, 0x11, 0xF7};
    EXPECT_EQ(expected, objtest::ReadBytes(file));
}

} // namespace
