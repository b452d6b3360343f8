// The head of a text in a 300 dpi build of the second family: the sizes and spacings
// of its block and line/font records in the build's dots.
#include "HighResolutionFixture.h"

#include "layout/LayoutObjects.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using objtest::Words;
using LayoutObjectHeadsHighResolutionTest = objtest::HighResolutionFixture;

TEST_F(LayoutObjectHeadsHighResolutionTest, SizesAndSpacingsAreInTheBuildsDots)
{
    struct Case {
        int unit;
        const char* keys;
        uint16_t size;
        uint16_t spacing;
    };
    const Case cases[] = {
        {100, "Font=Varnholt,0,0,0,0,0,24,0\nLineInterval=50\n", 72, 36},
        {300, "Font=Varnholt,0,0,0,0,0,24,0\nLineInterval=50\n", 24, 12},
        {203, "Font=Varnholt,0,0,0,0,0,24,0\nLineInterval=100\n", 35, 35}, // 35.47 dots
        {100, "Font=Varnholt,0,0,0,0,0,100,0\nLineInterval=100\n", 300, 255},
        {720, "Font=Varnholt,0,0,0,0,0,720,0\nLineInterval=100\n", 300, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.unit << " " << c.keys);
        CLyfFile layout =
            Open("[Template]\nPrinterID=4736\nUnit=" + std::to_string(c.unit) + "\nTextNum=1\n[Text1]\n" + c.keys);
        const Words head = Written([&](CTq3File& f) { CLayoutObjects().WriteTextHead(layout, f, 0); });
        EXPECT_EQ((Words{0xF721, 0, 0, c.spacing, 0xF722, 0xF710, c.size, 3, 0x0011, 0, c.size, 0, 0xF711}), head);
    }
}

} // namespace
