// The print area of a second-family build (R 200, right clamp 85039): centred on the
// layout's extent across the head, one dot taller than the printable width, whatever
// BottomToTop says.
#include "LayoutBodySupport.h"

#include "layout/CnvLyf.h"
#include "layout/LayoutCounts.h"
#include "layout/reader/LayoutPaper.h"
#include "layout/reader/LayoutState.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace lyfbody;

using CnvLyfSecondFamilyTest = LayoutTest;

TEST_F(CnvLyfSecondFamilyTest, PrintAreaCentredOnTheLayout)
{
    struct Case {
        const char* what;
        std::string layout;
        int32_t width;
        // The area is read back from CLayoutState. In the first case top = (1654 - 1632) / 2 = 11
        // and bottom = 11 + 1632 + 1 = 1644, while the third value follows the objects' end, 1000.
        LyfRect area;
    };
    const Case cases[] = {
        {"top (1654 - 1632) / 2, bottom 11 + 1632 + 1",
         "[Template]\nUnit=200\nSize=1654,2339\nTextNum=1\n[Text1]\nRect=100,100,1000,500\n",
         1632,
         {0, 11, 1000, 1644}},
        {"objects held at the length less the bottom margin",
         "[Template]\nUnit=200\nSize=1654,2339\nTextNum=1\n[Text1]\nRect=100,100,2300,500\n",
         1632,
         {0, 11, 2292, 1644}},
        {"a narrower paper",
         "[Template]\nUnit=200\nSize=1654,2339\nTextNum=1\n[Text1]\nRect=100,100,1000,500\n",
         1600,
         {0, 27, 1000, 1628}},
        {"a layout narrower than the paper",
         "[Template]\nUnit=200\nSize=1000,2339\nTextNum=1\n[Text1]\nRect=100,100,1000,500\n",
         1632,
         {0, -316, 1000, 1317}},
        {"BottomToTop does not move it",
         "[Template]\nUnit=200\nSize=1654,2339\nBottomToTop=1\nTextNum=1\n[Text1]\nRect=100,100,1000,500\n",
         1632,
         {0, 11, 1000, 1644}},
        {"Unit 0: the line at A / 2",
         "[Template]\nUnit=0\nSize=1654,2339\nTextNum=1\n[Text1]\nRect=100,100,1000,500\n",
         1632,
         {0, 827, 1000, 828}},
        {"the right clamp",
         "[Template]\nUnit=200\nSize=1654,0\nTextNum=1\n[Text1]\nRect=0,0,90000,10\n",
         1632,
         {0, 11, 85039, 1644}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLyfFile layout = Open(c.layout);
        // The result is not returned but left in CLayoutState, where the next line reads it.
        CCnvLyf::CalcPrintArea(layout, LayoutCounts::Read(layout), SecondFamilyPaper(c.width));
        EXPECT_EQ(c.area, CLayoutState::PrintArea());
    }
}

} // namespace
