// The images section of a layout body (first-family build, 203 dpi, Unit 203 so that
// layout units are dots): per image two 0 words and its packed raster, the raster's
// position in the image's link field, and where the section stops.
//
// Raster rows are image columns read from the bottom pixel up, padded to 16 dots;
// a row of two bytes b 00 with b not 0 packs to the literal 01 b 00.
//
// The clip rectangle of a layout image (first-family build, 203 dpi): the image's
// part inside the print area, in dots relative to the image, rows counted up from
// its lower edge; turned layouts keep their image inside the area across the head.
#include <gtest/gtest.h>

#include <optional>

#include "ImagesTestSupport.h"
#include "layout/objects/CnvLyfImg.h"
#include "core/ConverterFile.h"
#include "layout/reader/LayoutState.h"
#include "writers/Tq3File.h"
#include "converter/api/ConverterExports.h"
#include "bitmap/Dib.h"

namespace {

using imgtest::Bytes;

constexpr size_t kLead = 64;

class CnvLyfImgTest : public imgtest::ImagesFixture {
protected:
    void SetUp() override
    {
        ImagesFixture::SetUp();
        CLayoutState::SetPrintArea({0, 0, 1000, 576});
    }

    // Notes the link fields at `links` (inside the lead), writes kLead bytes of 0x11,
    // the section, and returns the whole file.
    Bytes WriteSection(CLyfFile& layout, std::initializer_list<uint32_t> links)
    {
        CLayoutState::ClearImageLinks();
        for (uint32_t at : links) CLayoutState::AddImageLink(at);
        CTq3File file(WideFile("out.tq3"), ConverterFile::modeCreate | ConverterFile::modeReadWrite);
        const Bytes lead(kLead, 0x11);
        file.Write(lead.data(), static_cast<uint32_t>(lead.size()));
        const CCnvLyfImg images(layout, file);
        file.Close();
        return imgtest::ReadBytes(File("out.tq3"));
    }

    // The lead with `value` as a dword at `at`.
    static Bytes LeadWith(Bytes lead, size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i) lead[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
        return lead;
    }

    void WriteImages()
    {
        imgtest::WriteBytes(File("a.bmp"), imgtest::MonoBmp({"X..", ".XX"}));
        imgtest::WriteBytes(File("b.bmp"), imgtest::MonoBmp({"X..X", ".X..", "X.X."}));
    }
};

// a.bmp: columns from the bottom up 0,1 / 1,0 / 1,0 -> rows 40 00, 80 00, 80 00.
const Bytes kRasterA = {0x01, 0x40, 0x00, 0x01, 0x80, 0x00, 0x01, 0x80, 0x00};
// b.bmp, its first two columns only: 1,0,1 / 0,1,0 -> rows A0 00, 40 00.
const Bytes kRasterB2 = {0x01, 0xA0, 0x00, 0x01, 0x40, 0x00};

TEST_F(CnvLyfImgTest, EachImageIsTwoZeroWordsAndItsRasterLinkedFromItsRecord)
{
    WriteImages();
    imgtest::WriteBytes(File("c.bmp"), imgtest::MonoBmp({"XX", "XX"}));
    // b lies 2 units left of the area: its raster keeps the first two of its four
    // columns; c lies beyond the area's right edge: no raster at all.
    CLyfFile layout = OpenLayout(
        "[Template]\nUnit=203\nImageNum=3\n"
        "[Image1]\nRect=10,20,13,22\nImageFile=a.bmp\n"
        "[Image2]\nRect=-2,30,2,33\nImageFile=b.bmp\n"
        "[Image3]\nRect=2000,0,2002,2\nImageFile=c.bmp\n");
    const Bytes out = WriteSection(layout, {8, 20, 40});

    const Bytes zeros(4, 0);
    // Rasters at 64 + 4 = 68, 68 + 9 + 4 = 81, 81 + 6 + 4 = 91 (the empty one).
    Bytes lead = LeadWith(LeadWith(LeadWith(Bytes(kLead, 0x11), 8, 68), 20, 81), 40, 91);
    EXPECT_EQ(imgtest::Concat({lead, zeros, kRasterA, zeros, kRasterB2, zeros}), out);
    EXPECT_EQ(0, ConverterLastError());
}

TEST_F(CnvLyfImgTest, EachImageIsConvertedUnderItsOwnPalette)
{
    // The same picture twice, once with black as colour 0 (a clear bit prints) and
    // once with white as colour 0 (a set bit prints): the same raster both times.
    imgtest::WriteBytes(File("a0.bmp"), imgtest::MonoBmp({"X..", ".XX"}, true));
    imgtest::WriteBytes(File("a1.bmp"), imgtest::MonoBmp({"X..", ".XX"}));
    CLyfFile layout = OpenLayout(
        "[Template]\nUnit=203\nImageNum=3\n"
        "[Image1]\nRect=10,20,13,22\nImageFile=a0.bmp\n"
        "[Image2]\nRect=10,40,13,42\nImageFile=a1.bmp\n"
        "[Image3]\nRect=10,60,13,62\nImageFile=a0.bmp\n");
    const Bytes out = WriteSection(layout, {});
    const Bytes zeros(4, 0);
    EXPECT_EQ(imgtest::Concat({Bytes(kLead, 0x11), zeros, kRasterA, zeros, kRasterA, zeros, kRasterA}), out);
}

TEST_F(CnvLyfImgTest, NoImagesNoSection)
{
    CLyfFile layout = OpenLayout("[Template]\nUnit=203\nTextNum=1\n[Text1]\nRect=0,0,10,10\n");
    EXPECT_EQ(Bytes(kLead, 0x11), WriteSection(layout, {}));
    EXPECT_EQ(0, ConverterLastError());
}

TEST_F(CnvLyfImgTest, AnImageThatCannotBeLoadedEndsTheSection)
{
    WriteImages();
    imgtest::WriteBytes(File("text.bmp"), Bytes{'n', 'o', 't', ' ', 'a', ' ', 'b', 'm', 'p'});
    const char* const secondImage[] = {
        "ImageFile=missing.bmp\n",
        "",
        "ImageFile=text.bmp\n",
    };
    for (const char* line : secondImage) {
        SCOPED_TRACE(line);
        ConverterState::Instance().lastError = 0;
        CLyfFile layout = OpenLayout(std::string("[Template]\nUnit=203\nImageNum=3\n"
                                                 "[Image1]\nRect=10,20,13,22\nImageFile=a.bmp\n"
                                                 "[Image2]\nRect=10,40,13,42\n") +
                                     line + "[Image3]\nRect=10,60,13,62\nImageFile=a.bmp\n");
        const Bytes out = WriteSection(layout, {8, 20, 40});
        // The first image stays written and linked; nothing of the others.
        EXPECT_EQ(imgtest::Concat({LeadWith(Bytes(kLead, 0x11), 8, 68), Bytes(4, 0), kRasterA}), out);
        EXPECT_EQ(kCnvErrBitmapFile, ConverterLastError());
    }
}

TEST_F(CnvLyfImgTest, ANameWithoutAFolderIsTakenFromTheLayoutsFolder)
{
    ASSERT_TRUE(platform::CreateFolders(File("layouts")));
    ASSERT_TRUE(platform::CreateFolders(File("images")));
    imgtest::WriteBytes(File("layouts/a.bmp"), imgtest::MonoBmp({"X..", ".XX"}));
    imgtest::WriteBytes(File("images/b.bmp"), imgtest::MonoBmp({"X..X", ".X..", "X.X."}));
    CLyfFile layout = OpenLayout(
        "[Template]\nUnit=203\nImageNum=2\n"
        "[Image1]\nRect=10,20,13,22\nImageFile=a.bmp\n"
        "[Image2]\nRect=-2,30,2,33\nImageFile=" +
            File("images/b.bmp") + "\n",
        "layouts/layout.lyf");
    const Bytes out = WriteSection(layout, {8, 20});
    EXPECT_EQ(imgtest::Concat({LeadWith(LeadWith(Bytes(kLead, 0x11), 8, 68), 20, 81), Bytes(4, 0), kRasterA,
                               Bytes(4, 0), kRasterB2}),
              out);
    EXPECT_EQ(0, ConverterLastError());
}

TEST_F(CnvLyfImgTest, ATurnedLayoutConvertsTheTurnedBitmap)
{
    // 2 x 3 pixels; turned, it is 3 wide and 2 high: rows ".XX" over "X.X".
    imgtest::WriteBytes(File("t.bmp"), imgtest::MonoBmp({"X.", ".X", "XX"}));
    // Size 400: Rect 100,10,102,13 turns to 10,298,13,300, inside the area.
    CLyfFile layout = OpenLayout(
        "[Template]\nUnit=203\nImageNum=1\nOrientation=1\nSize=400,1000\n"
        "[Image1]\nRect=100,10,102,13\nImageFile=t.bmp\n");
    const Bytes out = WriteSection(layout, {8});
    // Columns of the turned image from the bottom up: 1,0 / 0,1 / 1,1.
    const Bytes raster = {0x01, 0x80, 0x00, 0x01, 0x40, 0x00, 0x01, 0xC0, 0x00};
    EXPECT_EQ(imgtest::Concat({LeadWith(Bytes(kLead, 0x11), 8, 68), Bytes(4, 0), raster}), out);
}

TEST_F(CnvLyfImgTest, ImagesFromThe256thOnAreWrittenWithoutALink)
{
    // 256 one-pixel black images, each "00 00 00 00 01 80 00"; the 255 link fields
    // fill a lead of 1020 bytes.
    imgtest::WriteBytes(File("dot.bmp"), imgtest::MonoBmp({"X"}));
    std::string text = "[Template]\nUnit=203\nImageNum=256\n";
    for (int k = 1; k <= 256; ++k) text += "[Image" + std::to_string(k) + "]\nRect=10,20,11,21\nImageFile=dot.bmp\n";
    CLyfFile layout = OpenLayout(text);

    CLayoutState::ClearImageLinks();
    for (uint32_t k = 0; k < 256; ++k) CLayoutState::AddImageLink(4 * k); // the 256th is not kept
    CTq3File file(WideFile("out.tq3"), ConverterFile::modeCreate | ConverterFile::modeReadWrite);
    const Bytes lead(1020, 0x11);
    file.Write(lead.data(), static_cast<uint32_t>(lead.size()));
    const CCnvLyfImg images(layout, file);
    file.Close();
    const Bytes out = imgtest::ReadBytes(File("out.tq3"));

    Bytes expected;
    for (uint32_t k = 0; k < 255; ++k) imgtest::PutLe(expected, 1020 + 7 * k + 4, 4);
    for (int k = 0; k < 256; ++k) expected.insert(expected.end(), {0x00, 0x00, 0x00, 0x00, 0x01, 0x80, 0x00});
    EXPECT_EQ(expected, out);
    EXPECT_EQ(0, ConverterLastError());
}

} // namespace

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
