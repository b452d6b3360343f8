// The clip rectangle of a layout image (first-family build, 203 dpi): the image's
// part inside the print area, in dots relative to the image, rows counted up from
// its lower edge; turned layouts keep their image inside the area across the head.
#include "ImagesTestSupport.h"

#include "layout/objects/CnvLyfImg.h"
#include "bitmap/Dib.h"

#include <optional>

namespace {

using ClipRectTest = imgtest::ImagesFixture;

struct ClipCase {
    const char* name;
    const char* templateLines; // beside Unit, ImageNum and Size
    const char* rect;
    int32_t bmpWidth; // the file's bitmap; 0: no file (ImageFile names none)
    int32_t bmpHeight;
    int32_t memoryWidth; // without a file: the width of the bitmap handed in
    LyfRect area;
    int32_t left, top, right, bottom;
};

constexpr LyfRect kHead{0, 0, 1000, 576};
constexpr LyfRect kAcross{0, 100, 1000, 500};

const ClipCase kCases[] = {
    {"exactly its bitmap, inside", "Unit=203", "10,20,15,24", 5, 4, 0, kHead, 0, 3, 4, 0},
    {"40 units left of the area", "Unit=203", "-40,20,10,24", 50, 4, 0, kHead, 40, 3, 49, 0},
    {"across the area's top", "Unit=203", "10,-3,15,7", 5, 10, 0, kHead, 0, 6, 4, 0},
    {"across the area's bottom", "Unit=203", "10,570,15,580", 5, 10, 0, kHead, 0, 9, 4, 4},
    {"across the area's right edge", "Unit=203", "10,20,15,24", 5, 4, 0, {0, 0, 12, 576}, 0, 3, 1, 0},
    {"outside the area", "Unit=203", "2000,20,2005,24", 5, 4, 0, kHead, -2000, 23, -2001, 24},
    // The rectangle as read is narrower than the bitmap handed in: it is widened.
    {"widened by the bitmap in use", "Unit=203", "10,20,11,24", 0, 0, 5, kHead, 0, 3, 4, 0},
    // dots(v) = 2.03 v, rounded: -25 -> -51, 50 -> 102; taking differences first
    // would give 152 - 1 = 151 for the last column.
    {"each coordinate in dots on its own", "Unit=100", "-25,0,75,50", 0, 0, 1, {0, 0, 50, 300}, 51, 101, 152, 0},
    // Turned with Size 400: Rect l,t,r,b reads t, 400 - r, b, 400 - l, then widens
    // by the bitmap's height (3).
    {"turned, 30 units above the area", "Unit=203\nOrientation=1\nSize=400,1000", "290,10,330,13", 40, 3, 0, kAcross, 0,
     39, 2, 30},
    {"turned, inside the area", "Unit=203\nOrientation=1\nSize=400,1000", "210,10,250,13", 40, 3, 0, kAcross, 0, 39, 2,
     0},
    {"turned, across the area's bottom", "Unit=203\nOrientation=1\nSize=400,1000", "-120,10,-80,13", 40, 3, 0, kAcross,
     0, 19, 2, 0},
    {"turned, below the area", "Unit=203\nOrientation=1\nSize=400,1000", "-240,10,-200,13", 40, 3, 0, kAcross, -10, 499,
     -11, 500},
    // Unit 100: the turned rectangle 10,70,13,110 is cut to 10,100,13,110, in dots
    // 20, 203, 26, 223; d(30) = 60.9 -> 61 raises both rows.
    {"turned, Unit 100, 30 units above the area", "Unit=100\nOrientation=1\nSize=400,1000", "290,10,330,13", 0, 0, 1,
     kAcross, 0, 80, 5, 61},
};

TEST_F(ClipRectTest, ImagePartInsideThePrintArea)
{
    for (const ClipCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string image = "ImageFile=none.bmp\n";
        if (c.bmpWidth > 0) {
            imgtest::WriteBytes(File("image.bmp"), imgtest::BlankBmp(static_cast<uint32_t>(c.bmpWidth),
                                                                     static_cast<uint32_t>(c.bmpHeight)));
            image = "ImageFile=image.bmp\n";
        }
        CLyfFile layout = OpenLayout(std::string("[Template]\nImageNum=1\n") + c.templateLines +
                                     "\n[Image1]\nRect=" + c.rect + "\n" + image);
        CLayoutState::SetPrintArea(c.area);

        CDib dib;
        MonoImage memory;
        const MonoImage* bitmap = &memory;
        if (c.bmpWidth > 0) {
            ASSERT_TRUE(dib.Load(WideFile("image.bmp")));
            bitmap = layout.GetOrientation() != 0 ? &dib.MakeRotated() : &dib.Image();
        } else {
            memory.width = c.memoryWidth;
            memory.height = 1;
            memory.stride = 4;
            memory.bits.assign(4, 0);
        }

        const ClipRect clip = CCnvLyfImg::CalcClipRect(layout, *bitmap, 1);
        EXPECT_EQ(c.left, clip.left);
        EXPECT_EQ(c.top, clip.top);
        EXPECT_EQ(c.right, clip.right);
        EXPECT_EQ(c.bottom, clip.bottom);
        EXPECT_EQ(1, layout.GetIndex(LyfObjectKind::Image));
    }
}

TEST_F(ClipRectTest, MeasuresTheImageItIsGiven)
{
    // Two images: the second one's rectangle must be read, not the first one's.
    imgtest::WriteBytes(File("a.bmp"), imgtest::BlankBmp(5, 4));
    imgtest::WriteBytes(File("b.bmp"), imgtest::BlankBmp(8, 6));
    CLyfFile layout = OpenLayout(
        "[Template]\nUnit=203\nImageNum=2\n"
        "[Image1]\nRect=10,20,15,24\nImageFile=a.bmp\n"
        "[Image2]\nRect=-3,20,5,26\nImageFile=b.bmp\n");
    CLayoutState::SetPrintArea(kHead);
    CDib dib;
    ASSERT_TRUE(dib.Load(WideFile("b.bmp")));
    const ClipRect clip = CCnvLyfImg::CalcClipRect(layout, dib.Image(), 2);
    EXPECT_EQ(3, clip.left);
    EXPECT_EQ(5, clip.top);
    EXPECT_EQ(7, clip.right);
    EXPECT_EQ(0, clip.bottom);
}

} // namespace
