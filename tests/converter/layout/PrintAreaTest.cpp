// The geometry of a layout in a first-family build (R 203, head 576 dots, maximum
// length 23976 dots, right clamp 85038): the print area, the lead margin and the
// label length. Expected values are worked out by hand from the layout's numbers.
#include "LayoutBodySupport.h"

#include "layout/CnvLyf.h"
#include "layout/CnvLyfGF.h"
#include "layout/LayoutCounts.h"
#include "layout/reader/LayoutPaper.h"
#include "layout/reader/LayoutState.h"

#include <gtest/gtest.h>

namespace {

using namespace lyfbody;

LayoutPaper MakePaper(int32_t top, int32_t bottom, int32_t width, int32_t offset)
{
    LayoutPaper paper;
    paper.topMargin = top;
    paper.bottomMargin = bottom;
    paper.printWidth = width;
    paper.offset = offset;
    return paper;
}

using PrintAreaTest = LayoutTest;

// Each case opens its layout, reads its object counts, computes the print area for the given
// paper, and then compares the stored area with the expected one. For example, Size 576 by 300
// with a bottom margin of 40 stops the text's right edge of 400 at 300 - 40 = 260.
TEST_F(PrintAreaTest, CentredOnTheHeadShiftedByTheOffsetAndLimitedAlongTheLabel)
{
    struct Case {
        const char* what;
        std::string layout;
        LayoutPaper paper;
        // The expected area, in the order left, top, right, bottom. The right edge runs along the
        // label; top and bottom lie across the head.
        LyfRect area;
    };
    const Case cases[] = {
        {"centred on the head",
         "[Template]\nUnit=203\nSize=576,0\nTextNum=1\n[Text1]\nRect=100,50,400,150\n",
         MakePaper(20, 40, 576, 0),
         {0, 0, 400, 576}},
        {"offset, top to bottom: bottom (576+1+400)/2-100, top 388-576",
         "[Template]\nUnit=203\nSize=400,0\nTextNum=1\n[Text1]\nRect=100,50,400,150\n",
         MakePaper(20, 40, 576, 100),
         {0, -188, 400, 388}},
        {"offset, bottom to top: top 100-(576-400+1)/2",
         "[Template]\nUnit=203\nSize=400,0\nBottomToTop=1\nTextNum=1\n[Text1]\nRect=100,50,400,150\n",
         MakePaper(20, 40, 576, 100),
         {0, 12, 400, 588}},
        {"bottom to top never starts above 0",
         "[Template]\nUnit=203\nSize=400,0\nBottomToTop=1\nTextNum=1\n[Text1]\nRect=100,50,400,150\n",
         MakePaper(20, 40, 576, 0),
         {0, 0, 400, 576}},
        {"the length less the bottom margin limits the objects",
         "[Template]\nUnit=203\nSize=576,300\nTextNum=1\n[Text1]\nRect=100,50,400,150\n",
         MakePaper(20, 40, 576, 0),
         {0, 0, 260, 576}},
        {"but not the images",
         "[Template]\nUnit=203\nSize=576,300\nTextNum=1\nImageNum=1\n[Text1]\nRect=100,50,400,150\n"
         "[Image1]\nRect=0,0,500,100\nImageFile=missing.bmp\n",
         MakePaper(20, 40, 576, 0),
         {0, 0, 500, 576}},
        {"the right clamp",
         "[Template]\nUnit=203\nSize=576,0\nBarcodeNum=1\n[Barcode1]\nRect=0,0,90000,10\n",
         MakePaper(20, 40, 576, 0),
         {0, 0, 85038, 576}},
        {"Unit 100: width rounded up (284), margin 19, head 283, offset 4 truncated",
         "[Template]\nUnit=100\nSize=250,200\n2DBarcodeNum=1\n[2DBarcode1]\nRect=0,0,190,10\n",
         MakePaper(20, 40, 576, 10),
         {0, -21, 181, 263}},
        {"right edges below 0 leave the right edge at 0",
         "[Template]\nUnit=203\nSize=576,0\nTextNum=1\n[Text1]\nRect=-50,0,-10,10\n",
         MakePaper(20, 40, 576, 0),
         {0, 0, 0, 576}},
        {"Unit 0: no width, head or offset",
         "[Template]\nUnit=0\nSize=576,0\nTextNum=1\n[Text1]\nRect=0,0,400,10\n",
         MakePaper(20, 40, 576, 0),
         {0, 288, 400, 288}},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE attaches the case text to any failure inside this iteration, so a failing
        // row can be identified.
        SCOPED_TRACE(c.what);
        CLyfFile layout = Open(c.layout);
        // CalcPrintArea's return value is not used here. The area is read back from CLayoutState,
        // and each case overwrites the area that the previous case left there.
        CCnvLyf::CalcPrintArea(layout, LayoutCounts::Read(layout), c.paper);
        EXPECT_EQ(c.area, CLayoutState::PrintArea());
    }
}

// Checks the lead margin and the label length together, because the computed lead is an input to
// the length. With two images, Image2 reaching 2000 gives 2001 dots; 2001 + lead 300 - 60 = 2241.
TEST_F(PrintAreaTest, LeadMarginAndLabelLength)
{
    struct Case {
        const char* what;
        std::string layout;
        // Both expectations are unsigned 16-bit values, so a length clamped at 0 is compared as 0.
        uint16_t lead;
        uint16_t length;
    };
    // Paper margins 20 (top) and 40 (bottom) dots throughout.
    const Case cases[] = {
        {"objects reaching 999: 1000 + lead 30 - 60",
         "[Template]\nUnit=203\nSize=576,0\nTextNum=1\n[Text1]\nRect=30,0,999,50\n", 30, 970},
        {"the top margin when the objects start before it",
         "[Template]\nUnit=203\nSize=576,0\nTextNum=1\n[Text1]\nRect=5,0,999,50\n", 20, 960},
        {"a length of its own: no lead, 800 - 60",
         "[Template]\nUnit=203\nSize=576,800\nTextNum=1\n[Text1]\nRect=30,0,999,50\n", 0, 740},
        {"held at the maximum length", "[Template]\nUnit=203\nSize=576,30000\nTextNum=1\n[Text1]\nRect=30,0,999,50\n",
         0, 23976},
        {"at least the widest image",
         "[Template]\nUnit=203\nSize=576,500\nImageNum=1\n[Image1]\nRect=0,0,1999,10\nImageFile=x.bmp\n", 0, 2000},
        {"never below 0", "[Template]\nUnit=203\nSize=576,50\nTextNum=1\n[Text1]\nRect=0,0,10,10\n", 0, 0},
        {"only the first image sets the lead; every image the length",
         "[Template]\nUnit=203\nSize=576,0\nImageNum=2\n[Image1]\nRect=300,0,400,10\nImageFile=x.bmp\n"
         "[Image2]\nRect=10,0,2000,10\nImageFile=x.bmp\n",
         300, 2241},
        {"barcodes and 2D barcodes count",
         "[Template]\nUnit=203\nSize=576,0\nBarcodeNum=1\n2DBarcodeNum=1\n[Barcode1]\nRect=50,0,100,10\n"
         "[2DBarcode1]\nRect=25,0,600,30\n",
         25, 566},
        {"nothing left of 2048 (Unit 406): 1024; 4001 units round to 2001 dots",
         "[Template]\nUnit=406\nSize=576,0\nTextNum=1\n[Text1]\nRect=3000,0,4000,10\n", 1024, 2965},
        {"Unit 0: every conversion -1", "[Template]\nUnit=0\nSize=576,0\nTextNum=1\n[Text1]\nRect=0,0,10,10\n", 20, 0},
    };
    // One paper serves every case: a head width of 576 and no offset, which leaves only the layout
    // to vary.
    const LayoutPaper paper = MakePaper(20, 40, 576, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLyfFile layout = Open(c.layout);
        const LayoutCounts counts = LayoutCounts::Read(layout);
        // The lead is computed first and passed straight into CalcLabelLength. A wrong lead
        // therefore shows up in both expectations of the case. In the barcode case, the 2D
        // barcode's 600 becomes 601 dots, and 601 + 25 - 60 = 566.
        const uint16_t lead = CCnvLyfGF::CalcLeadMargin(layout, counts, paper);
        EXPECT_EQ(c.lead, lead);
        EXPECT_EQ(c.length, CCnvLyfGF::CalcLabelLength(layout, counts, paper, lead));
    }
}

// Shows that an image's extent comes from its bitmap file when the bitmap is wider than the
// rectangle read from the layout.
TEST_F(PrintAreaTest, ImagesReachAsFarAsTheirBitmaps)
{
    // A 1-bit BMP 406 pixels wide widens a 100-unit rectangle to 406 units (Unit = R).
    WriteBytes(File("wide.bmp"), BlackBmp(406, 2));
    // The rectangle is only 100 units long and names the 406-pixel bitmap written just above, so
    // any reach past 100 can only come from the file.
    CLyfFile layout = Open(
        "[Template]\nUnit=203\nSize=576,0\nImageNum=1\n[Image1]\nRect=0,0,100,50\n"
        "ImageFile=wide.bmp\n");
    const LayoutCounts counts = LayoutCounts::Read(layout);
    const LayoutPaper paper = MakePaper(20, 40, 576, 0);
    // The area's right edge of 406 matches the bitmap's width, not the rectangle's 100. This shows
    // that CalcPrintArea loads the named file when it measures the images.
    CCnvLyf::CalcPrintArea(layout, counts, paper);
    // The area's right edge is the last dot, 406, while the label length below counts 407 dots,
    // one more than the right edge.
    EXPECT_EQ(406, CLayoutState::PrintArea().right);
    // Label length: 407 + lead 20 - 60 = 367, but the image is 407 dots wide.
    EXPECT_EQ(407, CCnvLyfGF::CalcLabelLength(layout, counts, paper, 20));
}

} // namespace
