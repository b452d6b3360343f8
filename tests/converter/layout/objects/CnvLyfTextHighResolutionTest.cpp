// The text records of a 300 dpi build of the second family: Cyrillic text on a 1251
// system passes through as its own printer codes.
#include "HighResolutionFixture.h"

#include "layout/LayoutObjects.h"

#include <gtest/gtest.h>

namespace {

using objtest::Words;
using CnvLyfTextHighResolutionTest = objtest::HighResolutionFixture;

TEST_F(CnvLyfTextHighResolutionTest, CyrillicPassesThroughOnA1251System)
{
    SetMode(CCnvChar::Latin, 1251);
    CLyfFile layout = Open("[Template]\nUnit=300\nTextNum=1\n[Text1]\nText=Жук a\n");
    const Words words = Written([&](CTq3File& f) { CLayoutObjects().WriteTextRecords(layout, f, 0, 0); });
    EXPECT_EQ((Words{0x0416, 0x0443, 0x043A, 0x1420, 0x1461}), words);
}

} // namespace
