// The label length of a second-family build (R 200): held at this build's maximum
// length, 23622 dots.
#include "LayoutBodySupport.h"

#include "layout/CnvLyfGF.h"
#include "layout/LayoutCounts.h"

#include <gtest/gtest.h>

namespace {

using namespace lyfbody;

using CnvLyfGFSecondFamilyTest = LayoutTest;

TEST_F(CnvLyfGFSecondFamilyTest, LabelLengthHeldAtThisBuildsMaximum)
{
    CLyfFile layout = Open("[Template]\nUnit=200\nSize=1654,30000\nTextNum=1\n[Text1]\nRect=0,0,10,10\n");
    EXPECT_EQ(23622, CCnvLyfGF::CalcLabelLength(layout, LayoutCounts::Read(layout), SecondFamilyPaper(1632), 0));
}

} // namespace
