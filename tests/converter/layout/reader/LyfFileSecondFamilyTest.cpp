// The layout reader in a second-family build (QTRN4336, 200 dpi): PaperID 61 turns a
// layout, and images widen at the build's resolution.
#include "LayoutTestSupport.h"

#include "layout/reader/LyfFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using LyfFileSecondFamilyTest = lyftest::LayoutFixture;

// PaperID 61 exchanges the two Size values and inverts Orientation, so Size=2339,1654 reads back
// as 1654,2339. With no Orientation line the layout reports 1 and turns: Text1's rectangle maps
// through the first reported size value, 1654 - 110 = 1544 and 1654 - 10 = 1644, and Rotate=90
// becomes 0. With Orientation=1, or with "abc", it reports 0 and nothing turns. Any other PaperID,
// including one that is not a number, keeps the layout as written.
TEST_F(LyfFileSecondFamilyTest, PaperId61ExchangesTheSizeAndInvertsTheOrientation)
{
    struct Case {
        const char* lines;
        bool normal;
        LyfPair size;
        int32_t orientation;
        LyfRect rect;   // Text1's Rect=10,20,110,220
        int32_t rotate; // Text1's Rotate=90
    };
    const Case cases[] = {
        {"PaperID=61\nSize=2339,1654", false, {1654, 2339}, 1, {20, 1544, 220, 1644}, 0},
        {"PaperID=61\nSize=2339,1654\nOrientation=1", false, {1654, 2339}, 0, {10, 20, 110, 220}, 90},
        {"PaperID=61\nSize=2339,1654\nOrientation=abc", false, {1654, 2339}, 0, {10, 20, 110, 220}, 90},
        {"PaperID=61", false, {9999, 9999}, 1, {20, 9889, 220, 9989}, 0},
        {"PaperID=9\nSize=2339,1654", true, {2339, 1654}, 0, {10, 20, 110, 220}, 90},
        {"PaperID=9\nSize=2339,1654\nOrientation=1", true, {2339, 1654}, 1, {20, 2229, 220, 2329}, 0},
        {"PaperID=abc\nSize=400,1000", true, {400, 1000}, 0, {10, 20, 110, 220}, 90},
        {"Size=400,1000", true, {400, 1000}, 0, {10, 20, 110, 220}, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        CLyfFile lyf =
            Open(std::string("[Template]\nTextNum=1\n") + c.lines + "\n[Text1]\nRect=10,20,110,220\nRotate=90\n");
        // SetIndex makes Text1 the current text section, which GetTextRect and GetTextRotate read.
        lyf.SetIndex(LyfObjectKind::Text, 1);
        EXPECT_EQ(c.normal, lyf.IsNormalOrientation());
        EXPECT_EQ(c.size, lyf.GetTemplateSize());
        EXPECT_EQ(c.orientation, lyf.GetOrientation());
        EXPECT_EQ(c.rect, lyf.GetTextRect());
        EXPECT_EQ(c.rotate, lyf.GetTextRotate());
    }
}

// The bitmap's 406-dot width is scaled by Unit over this build's 200 dpi before it can widen the
// right edge. With Unit=200 the width is used unchanged.
TEST_F(LyfFileSecondFamilyTest, ImagesWidenAtTheBuildsResolution)
{
    lyftest::WriteBytes(dir.File("wide.bmp"), lyftest::BlackBmp(406, 3));
    struct Case {
        const char* unit;
        int32_t right;
    };
    const Case cases[] = {{"Unit=200", 406}, {"Unit=203", 412}}; // 406 * 203 / 200 = 412.09
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        CLyfFile lyf = Open(std::string("[Template]\nImageNum=1\n") + c.unit +
                            "\n[Image1]\nRect=0,0,100,50\nImageFile=wide.bmp\n");
        lyf.SetIndex(LyfObjectKind::Image, 1);
        EXPECT_EQ((LyfRect{0, 0, c.right, 50}), lyf.GetImageRect());
    }
}

} // namespace
