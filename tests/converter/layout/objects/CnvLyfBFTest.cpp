// The block record of a text in a 203 dpi build, from its TextControl2, Rotate, Font
// and LineInterval keys, and the rotation codes of texts and barcodes in a turned
// layout. Expected words are written out from the record layout.
#include "ObjectsTestSupport.h"
#include "RecordsSupport.h"

#include "layout/objects/CnvLyfBF.h"

#include <gtest/gtest.h>

namespace {

using namespace records;
using objtest::Words;

using CnvLyfBFTest = objtest::ObjectsFixture;

TEST_F(CnvLyfBFTest, TextBlockRecordFollowsControlRotationFontAndInterval)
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

TEST_F(CnvLyfBFTest, TurnedLayoutTurnsTheTextRotation)
{
    // Turned, 0 degrees read as 270 (code 1) and 90 as 0.
    CLyfFile layout = Open(
        "[Template]\nUnit=203\nOrientation=1\nSize=400,1000\nTextNum=2\n"
        "[Text1]\nRotate=0\n[Text2]\nRotate=90\nFont=Varnholt,1\n");
    EXPECT_EQ((Words{BF0, 0x0008, 0, 0, BF1}), Written([&](CTq3File& f) { CCnvLyfBF().WriteTextBlock(layout, f, 0); }));
    EXPECT_EQ((Words{BF0, 0x0010, 0, 0, BF1}), Written([&](CTq3File& f) { CCnvLyfBF().WriteTextBlock(layout, f, 1); }));
}

TEST_F(CnvLyfBFTest, BarcodeRotationFollowsTheTurnedLayout)
{
    CLyfFile layout = Open(
        "[Template]\nUnit=203\nOrientation=1\nSize=400,1000\nBarcodeNum=1\n2DBarcodeNum=1\n"
        "[Barcode1]\nRotate=180\n[2DBarcode1]\nRotate=0\n");
    // 180 turns to 90 (code 2), 0 to 270 (code 1).
    EXPECT_EQ(CCnvLyfBF().GetBarcodeRotation(layout, 0), 2);
    EXPECT_EQ(CCnvLyfBF().Get2dBarcodeRotation(layout, 0), 1);
}

} // namespace
