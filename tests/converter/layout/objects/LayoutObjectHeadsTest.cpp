// The head of each layout object in a 203 dpi build, written through the layout
// body's object interface: the block record of the indexed text then its line/font
// record, and the fixed records of barcodes and image placeholders.
#include "ObjectsTestSupport.h"
#include "RecordsSupport.h"

#include "layout/LayoutObjects.h"

#include <gtest/gtest.h>

namespace {

using namespace records;
using objtest::Join;
using objtest::Words;

using LayoutObjectHeadsTest = objtest::ObjectsFixture;

TEST_F(LayoutObjectHeadsTest, TextHeadIsBlockThenLineFontOfTheIndexedText)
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

TEST_F(LayoutObjectHeadsTest, BarcodeHeadsCarryTheirRotationAndFixedLineFont)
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

TEST_F(LayoutObjectHeadsTest, ImageHeadIsFixed)
{
    const Words head = Written([](CTq3File& f) { CLayoutObjects().WriteImageHead(f); });
    EXPECT_EQ((Words{BF0, 0x0001, 0, 0, BF1, LF0, 0, 0, 0x0011, 0, 0, 0, LF1}), head);
}

} // namespace
