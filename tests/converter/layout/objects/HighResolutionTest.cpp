// Block, line/font and text records in a 300 dpi build of the second family: sizes
// and spacings in its dots, and Cyrillic text on a 1251 system passing through as
// its own printer codes.
#include "ObjectsTestSupport.h"

#include "layout/objects/CnvLyfBF.h"
#include "layout/objects/CnvLyfLF.h"
#include "frame/ConverterReset.h"
#include "layout/LayoutObjects.h"
#include "profiles/BuildProfile.h"

#include <gtest/gtest.h>

namespace {

using objtest::Words;

class HighResolutionTest : public objtest::ObjectsFixture {
protected:
    void SetUp() override
    {
        ObjectsFixture::SetUp();
        ResetConverterState(); // as after loading: the character codes know the build's family
        ASSERT_EQ(300, ActiveProfile().resolution);
        ASSERT_TRUE(ActiveProfile().IsSecondFamily());
    }
};

TEST_F(HighResolutionTest, SizesAndSpacingsAreInTheBuildsDots)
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

TEST_F(HighResolutionTest, CyrillicPassesThroughOnA1251System)
{
    SetMode(CCnvChar::Latin, 1251);
    CLyfFile layout = Open("[Template]\nUnit=300\nTextNum=1\n[Text1]\nText=Жук a\n");
    const Words words = Written([&](CTq3File& f) { CLayoutObjects().WriteTextRecords(layout, f, 0, 0); });
    EXPECT_EQ((Words{0x0416, 0x0443, 0x043A, 0x1420, 0x1461}), words);
}

} // namespace
