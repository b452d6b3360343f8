// The layout reader in a first-family build (203 dpi): layout-wide keys, object
// sections by kind and index, turning, fonts and frames, image rectangles widened
// to their bitmaps, the file time; and MulDiv, through which every layout value
// becomes dots.
#include "LayoutTestSupport.h"

#include "core/ConverterError.h"
#include "layout/reader/LyfFile.h"
#include "core/MulDiv.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

using lyftest::LayoutFixture;

using LyfFileTest = LayoutFixture;

// MulDiv forms a*b in 64 bits, divides by c and rounds halves away from zero. It returns -1 when c
// is zero or when the rounded quotient does not fit in 32 bits. For example, INT32_MAX*2/1 gives
// -1, while INT32_MAX*2/2 fits again. A result of -1 can also be an ordinary quotient, as for
// -1*1/2.
TEST(MulDivTest, RoundsHalvesAwayFromZeroAndRefusesWhatDoesNotFit)
{
    struct Case {
        int32_t a, b, c, result;
    };
    // The sign of each of the three operands counts toward the rounding. -3*1/2 and 1*-3/2 both
    // round -1.5 to -2, and 1*1/-2 gives -0.5, which rounds to -1.
    const Case cases[] = {
        {406, 203, 203, 406},
        {100, 203, 254, 80}, // 79.92
        {1, 1, 2, 1},        // 0.5
        {-1, 1, 2, -1},      // -0.5
        {3, 1, 2, 2},        // 1.5
        {-3, 1, 2, -2},
        {1, -3, 2, -2},
        {5, 1, 3, 2}, // 1.67
        {4, 1, 3, 1}, // 1.33
        {1, 1, -2, -1},
        {100, 203, -1, -20300},
        {65536, 65536, 65536, 65536}, // the product needs 64 bits
        {INT32_MIN, 1, 1, INT32_MIN},
        {INT32_MIN, -1, 1, -1}, // 2^31 does not fit
        {INT32_MAX, 2, 1, -1},
        {INT32_MAX, 2, 2, INT32_MAX},
        {7, 3, 0, -1},
        {0, 5, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "*" << c.b << "/" << c.c);
        EXPECT_EQ(c.result, MulDiv(c.a, c.b, c.c));
    }
}

// Positions run over the kinds in order: texts, then barcodes, then 2D barcodes, then images,
// numbered from 1 within each kind. With 2 texts, 1 barcode and 2 2D barcodes, position 5 skips 2
// + 1 + 2 entries and names Image 1. The image count is not passed, so any position past the first
// three kinds falls to images, as when all counts are zero.
TEST(LyfObjectAtTest, TextsThenBarcodesThen2dBarcodesThenImages)
{
    struct Case {
        int32_t position, texts, barcodes, barcodes2d;
        LyfObjectRef ref;
    };
    const Case cases[] = {
        {0, 2, 1, 2, {LyfObjectKind::Text, 1}},      {1, 2, 1, 2, {LyfObjectKind::Text, 2}},
        {2, 2, 1, 2, {LyfObjectKind::Barcode, 1}},   {3, 2, 1, 2, {LyfObjectKind::Barcode2d, 1}},
        {4, 2, 1, 2, {LyfObjectKind::Barcode2d, 2}}, {5, 2, 1, 2, {LyfObjectKind::Image, 1}},
        {6, 2, 1, 2, {LyfObjectKind::Image, 2}},     {0, 0, 0, 1, {LyfObjectKind::Barcode2d, 1}},
        {0, 0, 0, 0, {LyfObjectKind::Image, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(c.ref, LyfObjectAt(c.position, c.texts, c.barcodes, c.barcodes2d));
    }
}

// Template numbers are taken from their leading digits, after leading spaces and an optional minus
// sign. A key that is present but has no number reads -1, while an absent key reads 0. Keys in
// object sections, such as Text1's Unit, do not change the template values.
TEST_F(LyfFileTest, TemplateKeysReadTheirDefaultsAndMinusOneForNoNumber)
{
    const CLyfFile lyf = Open(
        "[Template]\n"
        "PrinterID=4537\nPaperID=12abc\nUnit=203\nTextNum=abc\nBarcodeNum= -2\n"
        "2DBarcodeNum=3\nDatabaseFile=goods.csv\nTitle=\"Shelf label\"\n"
        "[Text1]\nUnit=999\n");
    EXPECT_EQ(u"4537", lyf.GetPrinterId());
    // 12abc stops at the letter and reads as 12.
    EXPECT_EQ(12, lyf.GetPaperId());
    EXPECT_EQ(203, lyf.GetUnit());
    EXPECT_EQ(-1, lyf.GetTextNum());
    EXPECT_EQ(-2, lyf.GetBarcodeNum());
    EXPECT_EQ(3, lyf.Get2dBarcodeNum());
    EXPECT_EQ(0, lyf.GetImageNum());
    EXPECT_EQ(u"goods.csv", lyf.GetDatabaseFile());
    // The double quotes around a string value are removed.
    EXPECT_EQ(u"Shelf label", lyf.GetTemplateString(u"Title"));
    EXPECT_EQ(u"", lyf.GetTemplateString(u"Missing"));
    EXPECT_EQ(0, lyf.GetTemplateInt(u"Missing"));

    // A reader made with the empty constructor reads the same layout.
    EXPECT_EQ(203, CLyfFile().GetUnit());
}

// Size is a pair read across and then along. An absent Size gives 9999 for both values. A single
// number leaves the second value at -1. A first part that is not a number makes both values -1, so
// reading stops at the first bad part. Leading spaces before each number are skipped.
TEST_F(LyfFileTest, SizeReadsAcrossThenAlong)
{
    struct Case {
        const char* line; // the Size line, or nothing
        LyfPair size;
    };
    const Case cases[] = {
        {"", {9999, 9999}},        {"Size=400,1000\n", {400, 1000}}, {"Size=0,0\n", {0, 0}},
        {"Size=400\n", {400, -1}}, {"Size=x,5\n", {-1, -1}},         {"Size= 7, 8\n", {7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const CLyfFile lyf = Open(std::string("[Template]\nUnit=203\n") + c.line);
        EXPECT_EQ(c.size, lyf.GetTemplatePair(u"Size"));
        EXPECT_EQ(c.size, lyf.GetTemplateSize()) << "a first-family layout is never exchanged";
        EXPECT_TRUE(lyf.IsNormalOrientation());
    }
}

// Each object kind keeps its own current index, set by SetIndex. The object getters read the
// section named by the kind and that index: here Text2, Barcode1, 2DBarcode3 and Image2. Changing
// one kind's index leaves the others where they are.
TEST_F(LyfFileTest, ObjectGettersReadTheSectionOfTheCurrentIndex)
{
    CLyfFile lyf = Open(
        "[Template]\nTextNum=2\n"
        "[Text1]\nRect=1,2,3,4\nRotate=90\nText=first\nAlignment=2\n"
        "[Text2]\nRect=5,6,7,8\nRotate=180\nText=second\n"
        "[Barcode1]\nRect=10,11,12,13\nProtocol=1F\nData=4901234567894\nModel=zz\n"
        "[2DBarcode3]\nRect=20,21,22,23\nProtocol=10\nRotate=270\n"
        "[Image2]\nRect=30,31,32,33\nImageFile=logo.bmp\n");
    lyf.SetIndex(LyfObjectKind::Text, 2);
    lyf.SetIndex(LyfObjectKind::Barcode, 1);
    lyf.SetIndex(LyfObjectKind::Barcode2d, 3);
    lyf.SetIndex(LyfObjectKind::Image, 2);
    EXPECT_EQ((LyfRect{5, 6, 7, 8}), lyf.GetTextRect());
    EXPECT_EQ(180, lyf.GetTextRotate());
    EXPECT_EQ(u"second", lyf.GetObjectString(LyfObjectKind::Text, u"Text"));
    EXPECT_EQ(0, lyf.GetObjectInt(LyfObjectKind::Text, u"Alignment")) << "Text2 has none";
    EXPECT_EQ((LyfRect{10, 11, 12, 13}), lyf.GetBarcodeRect());
    // GetObjectHex reads 1F as 0x1F, whereas the decimal read stops at F.
    EXPECT_EQ(0x1F, lyf.GetObjectHex(LyfObjectKind::Barcode, u"Protocol"));
    EXPECT_EQ(1, lyf.GetObjectInt(LyfObjectKind::Barcode, u"Protocol")) << "read as decimal: 1, then F";
    // zz has no digit in either base, so both reads give -1.
    EXPECT_EQ(-1, lyf.GetObjectInt(LyfObjectKind::Barcode, u"Model"));
    EXPECT_EQ(-1, lyf.GetObjectHex(LyfObjectKind::Barcode, u"Model"));
    EXPECT_EQ(u"4901234567894", lyf.GetObjectString(LyfObjectKind::Barcode, u"Data"));
    EXPECT_EQ((LyfRect{20, 21, 22, 23}), lyf.Get2dBarcodeRect());
    EXPECT_EQ(10, lyf.GetObjectInt(LyfObjectKind::Barcode2d, u"Protocol"));
    EXPECT_EQ(270, lyf.Get2dBarcodeRotate());
    // Barcode1 has no Rotate line, so its rotation reads 0.
    EXPECT_EQ(0, lyf.GetBarcodeRotate());
    EXPECT_EQ(u"logo.bmp", lyf.GetImageFile());

    lyf.SetIndex(LyfObjectKind::Text, 1);
    EXPECT_EQ((LyfRect{1, 2, 3, 4}), lyf.GetTextRect());
    EXPECT_EQ(90, lyf.GetTextRotate());
    EXPECT_EQ(2, lyf.GetObjectInt(LyfObjectKind::Text, u"Alignment"));
    EXPECT_EQ(1, lyf.GetIndex(LyfObjectKind::Text));

    // Each reader has its own indices; a fresh one has none set.
    const CLyfFile other;
    // Index 0 names no section in the file, so every part of the rectangle takes the default 9999.
    EXPECT_EQ(0, other.GetIndex(LyfObjectKind::Text));
    EXPECT_EQ((LyfRect{9999, 9999, 9999, 9999}), other.GetTextRect());
}

// Any Orientation that reads nonzero turns the layout, including 2 and -1 (from "abc"). A turn
// maps (l, t, r, b) to (t, W - r, b, W - l), where W is the first Size value: 10,20,110,220 with W
// = 400 gives 20,290,220,390. Turned rotations step back a quarter: 90 to 0, 180 to 90 and 270 to
// 180. Any other value, or a missing Rotate, counts as 0 and gives 270. Unturned layouts keep both
// the rectangle and the rotation.
TEST_F(LyfFileTest, TurnedLayoutsTurnRectanglesAndRotations)
{
    struct Case {
        const char* orientation; // the Orientation line
        const char* size;        // the Size line
        const char* rect;        // the Rect line of Text1, Barcode1 and 2DBarcode1
        const char* rotate;      // the Rotate line of the three
        int32_t turned;          // GetOrientation
        LyfRect result;
        int32_t degrees;
    };
    const Case cases[] = {
        {"", "Size=400,1000", "Rect=10,20,110,220", "Rotate=90", 0, {10, 20, 110, 220}, 90},
        {"Orientation=0", "Size=400,1000", "Rect=10,20,110,220", "", 0, {10, 20, 110, 220}, 0},
        {"Orientation=1", "Size=400,1000", "Rect=10,20,110,220", "Rotate=0", 1, {20, 290, 220, 390}, 270},
        {"Orientation=1", "Size=400,1000", "Rect=10,20,110,220", "Rotate=90", 1, {20, 290, 220, 390}, 0},
        {"Orientation=1", "Size=400,1000", "Rect=10,20,110,220", "Rotate=180", 1, {20, 290, 220, 390}, 90},
        {"Orientation=1", "Size=400,1000", "Rect=10,20,110,220", "Rotate=270", 1, {20, 290, 220, 390}, 180},
        {"Orientation=1", "Size=400,1000", "Rect=10,20,110,220", "Rotate=45", 1, {20, 290, 220, 390}, 270},
        {"Orientation=1", "Size=400,1000", "Rect=10,20,110,220", "Rotate=-90", 1, {20, 290, 220, 390}, 270},
        {"Orientation=1", "Size=400,1000", "Rect=10,20,110,220", "", 1, {20, 290, 220, 390}, 270},
        {"Orientation=abc", "Size=400,1000", "Rect=10,20,110,220", "Rotate=180", -1, {20, 290, 220, 390}, 90},
        {"Orientation=2", "", "Rect=10,20,110,220", "Rotate=90", 2, {20, 9889, 220, 9989}, 0},
        {"", "", "", "", 0, {9999, 9999, 9999, 9999}, 0},
        {"Orientation=1", "Size=400,1000", "", "", 1, {9999, -9599, 9999, -9599}, 270},
        {"", "", "Rect=5,6", "", 0, {5, 6, -1, -1}, 0},
        {"Orientation=1", "Size=400,1000", "Rect=5,6", "", 1, {6, 401, -1, 395}, 270},
        {"Orientation=1", "Size=-2147483648,0", "Rect=0,0,1,0", "", 1, {0, 2147483647, 0, INT32_MIN}, 270},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.orientation << " " << c.size << " " << c.rect << " " << c.rotate);
        std::string text = std::string("[Template]\n") + c.orientation + "\n" + c.size + "\n";
        // The same Rect and Rotate lines go into all three sections, so one expectation checks the
        // text, barcode and 2D barcode getters alike. Empty fields become blank lines.
        for (const char* section : {"Text1", "Barcode1", "2DBarcode1"})
            text += std::string("[") + section + "]\n" + c.rect + "\n" + c.rotate + "\n";
        CLyfFile lyf = Open(text);
        for (LyfObjectKind kind : {LyfObjectKind::Text, LyfObjectKind::Barcode, LyfObjectKind::Barcode2d})
            lyf.SetIndex(kind, 1);
        EXPECT_EQ(c.turned, lyf.GetOrientation());
        EXPECT_EQ(c.result, lyf.GetTextRect());
        EXPECT_EQ(c.result, lyf.GetBarcodeRect());
        EXPECT_EQ(c.result, lyf.Get2dBarcodeRect());
        EXPECT_EQ(c.degrees, lyf.GetTextRotate());
        EXPECT_EQ(c.degrees, lyf.GetBarcodeRotate());
        EXPECT_EQ(c.degrees, lyf.Get2dBarcodeRotate());
    }
}

// Font holds a face and then up to seven comma-separated integers. Unread values are 0, and values
// past the seventh are ignored. Reading stops at the first part that is not a number. Leading
// spaces are accepted but a trailing space ends the list, so " -4 ,5" keeps -4 and drops 5. Too
// large a number is clamped to INT32_MAX. Quotes around the whole value are removed before it is
// split.
TEST_F(LyfFileTest, FontsAndFrames)
{
    struct Case {
        const char* font;
        std::u16string face;
        std::array<int32_t, 7> values;
    };
    const Case cases[] = {
        {"", u"", {}},
        {"Sans", u"Sans", {}},
        {"Sans,1,2,3", u"Sans", {1, 2, 3, 0, 0, 0, 0}},
        {"Brasko Black,0,-1,400,0,0,12,128", u"Brasko Black", {0, -1, 400, 0, 0, 12, 128}},
        {"Sans,1,2,3,4,5,6,7,8", u"Sans", {1, 2, 3, 4, 5, 6, 7}},
        {"Sans,1,x,3", u"Sans", {1, 0, 0, 0, 0, 0, 0}},
        {"Sans, -4 ,5", u"Sans", {-4, 0, 0, 0, 0, 0, 0}},
        {"Sans, 4, 5", u"Sans", {4, 5, 0, 0, 0, 0, 0}},
        {",7", u"", {7, 0, 0, 0, 0, 0, 0}},
        {"Sans,", u"Sans", {}},
        {"Sans,99999999999", u"Sans", {INT32_MAX, 0, 0, 0, 0, 0, 0}},
        {"\"Mincho,1,2\"", u"Mincho", {1, 2, 0, 0, 0, 0, 0}},
    };
    std::string text = "[Template]\nTextNum=1\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        text += "[Text" + std::to_string(i + 1) + "]\nFont=" + cases[i].font + "\n";
    CLyfFile lyf = Open(text);
    // first keeps the address returned by the first call, so each later call can be compared with
    // it.
    const LyfFont* first = nullptr;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].font);
        lyf.SetIndex(LyfObjectKind::Text, static_cast<int32_t>(i + 1));
        const LyfFont& font = lyf.GetFont();
        EXPECT_EQ(cases[i].face, font.face);
        EXPECT_EQ(cases[i].values, font.values);
        if (!first) first = &font;
        EXPECT_EQ(first, &font) << "one record for the process, overwritten by each call";
    }

    struct FrameCase {
        const char* frame;
        std::array<int32_t, 3> values;
    };
    // Frame takes up to three integers by the same rules: it stops at the first non-number, fills
    // the rest with 0 and ignores any fourth value.
    const FrameCase frames[] = {
        {"", {0, 0, 0}},  {"1,2,3", {1, 2, 3}}, {"4", {4, 0, 0}},
        {"x", {0, 0, 0}}, {"5,y,6", {5, 0, 0}}, {"-1,-2,-3,-4", {-1, -2, -3}},
    };
    text = "[Template]\nTextNum=1\n";
    for (size_t i = 0; i < std::size(frames); ++i)
        text += "[Text" + std::to_string(i + 1) + "]\nFrame=" + frames[i].frame + "\n";
    // The fixture's counter gives this second layout a new file name.
    lyf = Open(text);
    for (size_t i = 0; i < std::size(frames); ++i) {
        SCOPED_TRACE(frames[i].frame);
        lyf.SetIndex(LyfObjectKind::Text, static_cast<int32_t>(i + 1));
        EXPECT_EQ(frames[i].values, lyf.GetFrame());
    }
    // Text99 has no section, so the frame is all zero.
    lyf.SetIndex(LyfObjectKind::Text, 99);
    EXPECT_EQ((std::array<int32_t, 3>{0, 0, 0}), lyf.GetFrame());
}

// The right edge becomes the larger of its own value and left plus the bitmap width scaled by Unit
// over 203: 406*100/203 gives 200. The rectangle is never narrowed. In a turned layout the
// bitmap's height widens the turned rectangle instead: 300 dots at Unit=100 gives 147.78, rounded
// to 148. A bare file name is looked for only in the layout's folder, while a full path is opened
// as given. A missing or broken bitmap, no ImageFile, or Unit=0 (scaled width 0) leaves the
// rectangle as read.
TEST_F(LyfFileTest, ImageRectanglesWidenToTheirBitmaps)
{
    lyftest::WriteBytes(dir.File("wide.bmp"), lyftest::BlackBmp(406, 3));
    lyftest::WriteBytes(dir.File("tall.bmp"), lyftest::BlackBmp(8, 300));
    ASSERT_TRUE(platform::CreateFolders(dir.File("elsewhere")));
    lyftest::WriteBytes(dir.File("elsewhere/far.bmp"), lyftest::BlackBmp(203, 1));
    lyftest::WriteText(dir.File("broken.bmp"), "BM not really");
    const std::string far = dir.File("elsewhere/far.bmp");

    struct Case {
        std::string lines; // Template lines
        std::string image; // Image1 lines
        LyfRect rect;
    };
    const Case cases[] = {
        {"Unit=203", "Rect=0,0,100,50\nImageFile=wide.bmp", {0, 0, 406, 50}},
        {"Unit=203", "Rect=10,0,100,50\nImageFile=wide.bmp", {10, 0, 416, 50}},
        {"Unit=203", "Rect=0,0,500,50\nImageFile=wide.bmp", {0, 0, 500, 50}}, // never narrowed
        {"Unit=100", "Rect=0,0,1,50\nImageFile=wide.bmp", {0, 0, 200, 50}},   // 406 * 100 / 203
        {"Unit=100", "Rect=0,0,1,50\nImageFile=tall.bmp", {0, 0, 4, 50}},     // 3.94
        {"Unit=203\nOrientation=1\nSize=400,1000", "Rect=0,0,100,50\nImageFile=tall.bmp", {0, 300, 300, 400}},
        {"Unit=100\nOrientation=1\nSize=400,1000", "Rect=0,0,100,50\nImageFile=tall.bmp", {0, 300, 148, 400}},
        {"Unit=203\nOrientation=1\nSize=400,1000", "Rect=0,0,100,50\nImageFile=wide.bmp", {0, 300, 50, 400}},
        {"Unit=203", "Rect=0,0,100,50\nImageFile=" + far, {0, 0, 203, 50}},
        {"Unit=203", "Rect=0,0,100,50\nImageFile=far.bmp", {0, 0, 100, 50}}, // the layout's folder only
        {"Unit=203", "Rect=0,0,100,50\nImageFile=C:\\img\\wide.bmp", {0, 0, 100, 50}},
        {"Unit=203", "Rect=0,0,100,50\nImageFile=missing.bmp", {0, 0, 100, 50}},
        {"Unit=203", "Rect=0,0,100,50\nImageFile=broken.bmp", {0, 0, 100, 50}},
        {"Unit=203", "Rect=0,0,100,50", {0, 0, 100, 50}},
        {"Unit=0", "Rect=0,0,100,50\nImageFile=wide.bmp", {0, 0, 100, 50}},
        {"Unit=203", "ImageFile=wide.bmp", {9999, 9999, 10405, 9999}},
        {"Unit=203", "Rect=5,6\nImageFile=wide.bmp", {5, 6, 411, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines + " | " + c.image);
        CLyfFile lyf = Open("[Template]\nImageNum=1\n" + c.lines + "\n[Image1]\n" + c.image + "\n");
        lyf.SetIndex(LyfObjectKind::Image, 1);
        EXPECT_EQ(c.rect, lyf.GetImageRect());
    }
}

// The time is counted in 100-nanosecond ticks from the Windows file-time epoch and moved to local
// time. JST-9 adds 9 * 3600 * 10^7 = 324000000000 ticks to the UTC value.
TEST_F(LyfFileTest, FileTimeIsTheSourcesInLocalTime)
{
    const CLyfFile lyf = Open("[Template]\nUnit=203\n", "stamped.lyf");
    // 2020-01-01 00:00:00 UTC.
    const struct timespec times[2] = {{1577836800, 0}, {1577836800, 0}};
    // The source is stamped after the reader was opened, so GetFileTime has to read the time when
    // it is called.
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, dir.File("stamped.lyf").c_str(), times, 0));
    {
        // ScopedEnv sets TZ only for the block, and tzset makes the C library reread it. The tzset
        // after both blocks picks up the restored zone.
        lyftest::ScopedEnv tz("TZ", "UTC0");
        ::tzset();
        EXPECT_EQ(132223104000000000ull, lyf.GetFileTime());
    }
    {
        lyftest::ScopedEnv tz("TZ", "JST-9");
        ::tzset();
        EXPECT_EQ(132223428000000000ull, lyf.GetFileTime());
    }
    ::tzset();

    // The copy is not the source: the time comes from the source, and a source that
    // cannot be opened raises the file error.
    const CLyfFile gone(dir.WideFile("stamped.lyf"), dir.WideFile("gone.lyf"));
    EXPECT_THROW(gone.GetFileTime(), FileError);
}

} // namespace
