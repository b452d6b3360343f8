// The lead margin and the label length of a layout in a first-family build (R 203,
// maximum length 23976 dots). Expected values are worked out by hand from the
// layout's numbers.
#include "LayoutBodySupport.h"

#include "layout/CnvLyfGF.h"
#include "layout/LayoutCounts.h"
#include "layout/reader/LayoutPaper.h"

#include <gtest/gtest.h>

namespace {

using namespace lyfbody;

using CnvLyfGFTest = LayoutTest;

TEST_F(CnvLyfGFTest, LeadMarginAndLabelLength)
{
    // Unit 0: every converted value is -1, so the lead falls back to the top margin 20, and -1 +
    // 20 - 60 is held at 0.
    struct Case {
        const char* what;
        std::string layout;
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
    // Margins of 20 (top) and 40 (bottom) and a print width of 576, the numbers that the case
    // notes assume.
    const LayoutPaper paper = MakePaper(20, 40, 576, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLyfFile layout = Open(c.layout);
        const LayoutCounts counts = LayoutCounts::Read(layout);
        // The lead is computed first because CalcLabelLength takes it as an argument. In the first
        // case the length is 1000 (end 999 plus one) + lead 30 - 20 - 40 = 970.
        const uint16_t lead = CCnvLyfGF::CalcLeadMargin(layout, counts, paper);
        EXPECT_EQ(c.lead, lead);
        // With two images, Image1 sets the lead at 300 even though Image2 starts at 10, while
        // Image2's end gives the length: 2001 + 300 - 60 = 2241.
        EXPECT_EQ(c.length, CCnvLyfGF::CalcLabelLength(layout, counts, paper, lead));
    }
}

} // namespace
