// Block and line/font records of layout objects in a 203 dpi build: a text's records
// from its Font, Rotate, TextControl2, LineInterval and Alignment keys, the fixed
// records of barcodes and image placeholders, written through the layout body's
// object interface. Expected words are written out from the record layouts.
#include "ObjectsTestSupport.h"

#include "layout/objects/CnvLyfBF.h"
#include "layout/objects/CnvLyfLF.h"
#include "layout/LayoutObjects.h"

#include <gtest/gtest.h>

namespace {

using objtest::Join;
using objtest::Words;

using RecordsTest = objtest::ObjectsFixture;

constexpr uint16_t LF0 = 0xF710, LF1 = 0xF711, BF0 = 0xF721, BF1 = 0xF722;

// A layout of one text with the keys given as lines.
std::string TextLayout(int unit, const std::string& keys)
{
    return "[Template]\nPrinterID=4537\nUnit=" + std::to_string(unit) + "\nTextNum=1\n[Text1]\n" + keys;
}

const std::vector<platform::FontFace> kFonts = {
    {u"Orlen Book", 0x12},    // roman, pitch bits set
    {u"Gridwell Mono", 0x31}, // modern
    {u"Swisson", 0x22},       // swiss
    {u"letter gothic", 0x31}, // a system face that only looks like a printer face
    {u"Scripta", 0x40},
};

TEST_F(RecordsTest, TextLineFontRecordFollowsFontAndAlignment)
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

TEST_F(RecordsTest, TextBlockRecordFollowsControlRotationFontAndInterval)
{
    struct Case {
        const char* keys;
        int unit;
        Words record;
    };
    const Case cases[] = {
        {"TextControl2=5\nRotate=180\nFont=Varnholt,0,0,0,0,0,40,0\n", 203, {BF0, 0x0019, 0, 0, BF1}},
        // Control codes, TextControl2 compared in 16 bits.
        {"TextControl2=2\n", 203, {BF0, 0x0003, 0, 0, BF1}},
        {"TextControl2=3\n", 203, {BF0, 0x0002, 0, 0, BF1}},
        {"TextControl2=4\n", 203, {BF0, 0x0004, 0, 0, BF1}},
        {"TextControl2=1\n", 203, {BF0, 0x0000, 0, 0, BF1}},
        {"TextControl2=6\n", 203, {BF0, 0x0000, 0, 0, BF1}},
        {"TextControl2=x\n", 203, {BF0, 0x0000, 0, 0, BF1}},
        {"TextControl2=65538\n", 203, {BF0, 0x0003, 0, 0, BF1}},
        // Rotation codes, a quarter turn further when I1 is not 0.
        {"Rotate=90\n", 203, {BF0, 0x0010, 0, 0, BF1}},
        {"Rotate=180\n", 203, {BF0, 0x0018, 0, 0, BF1}},
        {"Rotate=270\n", 203, {BF0, 0x0008, 0, 0, BF1}},
        {"Rotate=0\nFont=Varnholt,1\n", 203, {BF0, 0x0010, 0, 0, BF1}},
        {"Rotate=90\nFont=Varnholt,1\n", 203, {BF0, 0x0018, 0, 0, BF1}},
        {"Rotate=180\nFont=Varnholt,1\n", 203, {BF0, 0x0008, 0, 0, BF1}},
        {"Rotate=270\nFont=Varnholt,-3\n", 203, {BF0, 0x0000, 0, 0, BF1}},
        {"Rotate=65626\n", 203, {BF0, 0x0010, 0, 0, BF1}},
        // An angle the printer has no code for counts as upright.
        {"Rotate=45\n", 203, {BF0, 0x0000, 0, 0, BF1}},
        {"Rotate=45\nFont=Varnholt,1\n", 203, {BF0, 0x0010, 0, 0, BF1}},
        {"TextControl2=4\nRotate=90\nFont=Varnholt,1\n", 203, {BF0, 0x001C, 0, 0, BF1}},
        // Font flag from I7.
        {"Font=Varnholt,0,1,0,0,0,0,7\n", 203, {BF0, 0, 1, 0, BF1}},
        {"Font=Varnholt,0,0,0,0,0,0,6\n", 203, {BF0, 0, 0, 0, BF1}},
        // Line spacing: I6 * LineInterval / 100 in dots, at most 255.
        {"LineInterval=50\nFont=Varnholt,0,0,0,0,0,40,0\n", 203, {BF0, 0, 0, 20, BF1}},
        {"LineInterval=101\nFont=Varnholt,0,0,0,0,0,40,0\n", 203, {BF0, 0, 0, 0, BF1}},
        {"LineInterval=100\nFont=Varnholt,0,0,0,0,0,1000,0\n", 203, {BF0, 0, 0, 255, BF1}},
        // 700 * 100 passes 16 bits; the spacing must not wrap round to 44.
        {"LineInterval=100\nFont=Varnholt,0,0,0,0,0,700,0\n", 203, {BF0, 0, 0, 255, BF1}},
        {"LineInterval=100\nFont=Varnholt,0,0,0,0,0,255,0\n", 203, {BF0, 0, 0, 255, BF1}},
        {"LineInterval=100\nFont=Varnholt,0,0,0,0,0,254,0\n", 203, {BF0, 0, 0, 254, BF1}},
        {"LineInterval=1\nFont=Varnholt,0,0,0,0,0,99,0\n", 203, {BF0, 0, 0, 0, BF1}},
        {"LineInterval=-1\nFont=Varnholt,0,0,0,0,0,40,0\n", 203, {BF0, 0, 0, 0, BF1}},
        {"LineInterval=65586\nFont=Varnholt,0,0,0,0,0,40,0\n", 203, {BF0, 0, 0, 20, BF1}},
        {"LineInterval=50\nFont=Varnholt,0,0,0,0,0,100,0\n", 100, {BF0, 0, 0, 102, BF1}},
        {"LineInterval=50\nFont=Varnholt,0,0,0,0,0,40,0\n", 0, {BF0, 0, 0, 255, BF1}},
        {"LineInterval=101\nFont=Varnholt,0,0,0,0,0,40,0\n", 0, {BF0, 0, 0, 0, BF1}},
        {"LineInterval=50\n", 0, {BF0, 0, 0, 255, BF1}},
        {"LineInterval=50\n", 203, {BF0, 0, 0, 0, BF1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        CLyfFile layout = Open(TextLayout(c.unit, c.keys));
        EXPECT_EQ(c.record, Written([&](CTq3File& f) { CCnvLyfBF().WriteTextBlock(layout, f, 0); }));
    }
}

TEST_F(RecordsTest, TurnedLayoutTurnsTheTextRotation)
{
    // Turned, 0 degrees read as 270 (code 1) and 90 as 0.
    CLyfFile layout = Open(
        "[Template]\nUnit=203\nOrientation=1\nSize=400,1000\nTextNum=2\n"
        "[Text1]\nRotate=0\n[Text2]\nRotate=90\nFont=Varnholt,1\n");
    EXPECT_EQ((Words{BF0, 0x0008, 0, 0, BF1}), Written([&](CTq3File& f) { CCnvLyfBF().WriteTextBlock(layout, f, 0); }));
    EXPECT_EQ((Words{BF0, 0x0010, 0, 0, BF1}), Written([&](CTq3File& f) { CCnvLyfBF().WriteTextBlock(layout, f, 1); }));
}

TEST_F(RecordsTest, TextHeadIsBlockThenLineFontOfTheIndexedText)
{
    SetFonts(kFonts);
    CLyfFile layout = Open(
        "[Template]\nUnit=203\nTextNum=2\n"
        "[Text1]\nFont=Varnholt,0,0,0,0,0,10,0\n"
        "[Text2]\nFont=Orlen Book,1,1,1,0,0,40,7\nRotate=270\nTextControl2=3\n"
        "LineInterval=50\nAlignment=1\n");
    CLayoutObjects objects;
    const Words head = Written([&](CTq3File& f) { objects.WriteTextHead(layout, f, 1); });
    EXPECT_EQ((Words{BF0, 0x0002, 1, 20, BF1, LF0, 40, 2, 0xE111, 0, 40, 1, LF1}), head);
}

TEST_F(RecordsTest, LineFontRecordBytesAreLittleEndianWords)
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

TEST_F(RecordsTest, BarcodeHeadsCarryTheirRotationAndFixedLineFont)
{
    struct Case {
        const char* rotate;
        uint16_t flags;
    };
    const Case cases[] = {
        {"0", 0x0001}, {"90", 0x0011}, {"180", 0x0019}, {"270", 0x0009}, {"45", 0x0001}, {"x", 0x0001},
    };
    const Words lineFont = {LF0, 0, 3, 0x0011, 0, 0, 0, LF1};
    CLayoutObjects objects;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotate);
        // The second object of each kind is asked for; the first one is upright.
        const std::string r = c.rotate;
        CLyfFile layout = Open(
            "[Template]\nUnit=203\nBarcodeNum=2\n2DBarcodeNum=2\n"
            "[Barcode1]\nRotate=0\n[Barcode2]\nRotate=" +
            r +
            "\n"
            "[2DBarcode1]\nRotate=0\n[2DBarcode2]\nRotate=" +
            r + "\n");
        const Words block = {BF0, c.flags, 0, 0, BF1};
        EXPECT_EQ(Join({block, lineFont}), Written([&](CTq3File& f) { objects.WriteBarcodeHead(layout, f, 1); }));
        EXPECT_EQ(Join({block, lineFont}), Written([&](CTq3File& f) { objects.Write2dBarcodeHead(layout, f, 1); }));
    }
}

TEST_F(RecordsTest, BarcodeRotationFollowsTheTurnedLayout)
{
    CLyfFile layout = Open(
        "[Template]\nUnit=203\nOrientation=1\nSize=400,1000\nBarcodeNum=1\n2DBarcodeNum=1\n"
        "[Barcode1]\nRotate=180\n[2DBarcode1]\nRotate=0\n");
    // 180 turns to 90 (code 2), 0 to 270 (code 1).
    EXPECT_EQ(CCnvLyfBF().GetBarcodeRotation(layout, 0), 2);
    EXPECT_EQ(CCnvLyfBF().Get2dBarcodeRotation(layout, 0), 1);
}

TEST_F(RecordsTest, ImageHeadIsFixed)
{
    const Words head = Written([](CTq3File& f) { CLayoutObjects().WriteImageHead(f); });
    EXPECT_EQ((Words{BF0, 0x0001, 0, 0, BF1, LF0, 0, 0, 0x0011, 0, 0, 0, LF1}), head);
}

} // namespace
