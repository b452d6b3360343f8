// The second family's paper, print area and layout body, built once per resolution
// (QTRN4336 at 200 dpi, QTRN4736 at 300 dpi): the expected values of both builds are
// written out side by side, and each program checks its own column.
#include "ImagesTestSupport.h"

#include "layout/CnvLyf.h"
#include "layout/objects/CnvLyfImg.h"
#include "core/ConverterFile.h"
#include "layout/LayoutCounts.h"
#include "layout/LayoutObjects.h"
#include "layout/reader/LayoutPaper.h"
#include "layout/reader/LayoutState.h"
#include "layout/reader/PaperTbl.h"
#include "writers/Tq3File.h"
#include "profiles/BuildProfile.h"

#include <cstdlib>
#include <optional>

#ifndef SECOND_FAMILY_SUITE
#define SECOND_FAMILY_SUITE SecondFamilyTest
#endif

namespace {

using imgtest::Bytes;

// A value of the 200 dpi builds and of the 300 dpi builds.
struct PerBuild {
    int32_t at200;
    int32_t at300;
    int32_t Here() const { return ActiveProfile().resolution == 300 ? at300 : at200; }
};

class SECOND_FAMILY_SUITE : public imgtest::ImagesFixture {
protected:
    void SetUp() override
    {
        ImagesFixture::SetUp();
        ASSERT_TRUE(ActiveProfile().IsSecondFamily());
        // Layout units equal to dots keep the expected values readable.
        unitLine_ = "Unit=" + std::to_string(ActiveProfile().resolution) + "\n";
    }

    std::string unitLine_;
};

TEST_F(SECOND_FAMILY_SUITE, ThePaperComesFromThePaperIdAlone)
{
    // Whatever the paper table holds is not looked at: a record for paper 9 and one
    // for paper 0, with margins and widths of their own.
    Bytes records;
    for (const uint16_t id : {uint16_t{9}, uint16_t{0}}) {
        Bytes r(127, 0x5A);
        r[1 + 5] = 7;   // offset
        r[1 + 7] = 100; // printable width
        r[1 + 8] = 0;
        r[1 + 20] = static_cast<uint8_t>(id);
        r[1 + 21] = 0;
        records.insert(records.end(), r.begin(), r.end());
    }
    CPaperTbl::AddRecords(records, 2);
    ASSERT_EQ(2, CPaperTbl::GetEntryCount());

    struct Case {
        const char* paperLine;
        PerBuild width;
    };
    const Case cases[] = {
        {"", {1632, 2464}},
        {"PaperID=0\n", {1632, 2464}},
        {"PaperID=9\n", {1600, 2400}},
        {"PaperID=61\n", {1600, 2400}},
        {"PaperID=11\n", {1111, 1668}},
        {"PaperID=12\n", {1632, 2464}},
        {"PaperID=abc\n", {1632, 2464}},
        {"PaperID=65545\n", {1632, 2464}}, // 9 in its low 16 bits
    };
    const PerBuild top{20, 30};
    const PerBuild bottom{47, 70};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paperLine);
        CLyfFile layout = OpenLayout(std::string("[Template]\nTextNum=1\n") + c.paperLine);
        const CPaperTbl entry(layout);
        EXPECT_EQ(c.width.Here(), entry.GetPrintWidth());
        EXPECT_EQ(top.Here(), entry.GetTopMargin());
        EXPECT_EQ(bottom.Here(), entry.GetBottomMargin());
        EXPECT_EQ(0, entry.GetOffset());
        std::array<uint8_t, CPaperTbl::kRecordSize> record{};
        entry.CopyRecord(record);
        EXPECT_EQ(Bytes(126, 0xFF), Bytes(record.begin(), record.end()));

        // The layout body's paper is the same entry.
        const LayoutPaper paper = LayoutPaper::Of(layout);
        EXPECT_EQ(c.width.Here(), paper.printWidth);
        EXPECT_EQ(top.Here(), paper.topMargin);
        EXPECT_EQ(bottom.Here(), paper.bottomMargin);
        EXPECT_EQ(0, paper.offset);
        EXPECT_EQ(Bytes(126, 0xFF), Bytes(paper.record.begin(), paper.record.end()));
        EXPECT_EQ(top.Here(), LayoutPaper::StartMarginOf(layout));
        // The reader's paths are process-wide: this one replaces the layout above.
        const CLyfFile upward = OpenLayout(std::string("[Template]\nBottomToTop=1\n") + c.paperLine, "upward.lyf");
        EXPECT_EQ(bottom.Here(), LayoutPaper::StartMarginOf(upward));
    }
}

TEST_F(SECOND_FAMILY_SUITE, ThePrintAreaIsCentredOnTheLayoutsExtent)
{
    struct Case {
        const char* name;
        const char* lines; // the Template section beside Unit and TextNum=1
        const char* textRect;
        PerBuild top, bottom, right;
    };
    // 200 dpi: widths 1632 / 1600 (9, 61) / 1111 (11), bottom margin 47;
    // 300 dpi: 2464 / 2400 / 1668, bottom margin 70. top = (A - PW) / 2 truncated,
    // bottom = top + PW + 1, right = min(objects' right (at most B - BM), C).
    const Case cases[] = {
        {"PaperID 0", "PaperID=0\nSize=1654,2339", "100,50,2400,150", {11, -405}, {1644, 2060}, {2292, 2269}},
        {"PaperID 9", "PaperID=9\nSize=1654,2339", "100,50,2400,150", {27, -373}, {1628, 2028}, {2292, 2269}},
        {"PaperID 11", "PaperID=11\nSize=1800,2500", "100,50,2400,150", {344, 66}, {1456, 1735}, {2400, 2400}},
        {"narrower than the paper, no length",
         "Size=1000,0",
         "100,50,2400,150",
         {-316, -732},
         {1317, 1733},
         {2400, 2400}},
        {"no Size", "", "100,50,2400,150", {4183, 3767}, {5816, 6232}, {2400, 2400}},
        {"the right clamp", "Size=1654,0", "100,50,90000,150", {11, -405}, {1644, 2060}, {85039, 85039}},
        {"BottomToTop moves nothing",
         "Size=1654,2339\nBottomToTop=1",
         "100,50,2400,150",
         {11, -405},
         {1644, 2060},
         {2292, 2269}},
        // Turned: Size reads 1654,2339 and the text 10,20,110,220 reads 20,1544,220,1644.
        {"PaperID 61 turns the layout",
         "PaperID=61\nSize=2339,1654",
         "10,20,110,220",
         {27, -373},
         {1628, 2028},
         {220, 220}},
        // Unit 0: PW = BM = 0, the area is the line A / 2 .. A / 2 + 1.
        {"Unit 0", "Unit=0\nSize=1654,2339", "100,50,2400,150", {827, 827}, {828, 828}, {2339, 2339}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string lines = c.lines;
        const std::string unit = lines.find("Unit=") == std::string::npos ? unitLine_ : "";
        CLyfFile layout = OpenLayout("[Template]\nTextNum=1\n" + unit + lines + "\n[Text1]\nRect=" + c.textRect + "\n");
        CCnvLyf::CalcPrintArea(layout, LayoutCounts::Read(layout), LayoutPaper::Of(layout));
        EXPECT_EQ((LyfRect{0, c.top.Here(), c.right.Here(), c.bottom.Here()}), CLayoutState::PrintArea());
    }
}

TEST_F(SECOND_FAMILY_SUITE, AnImageBeyondTheLengthWidensTheArea)
{
    // No bitmap to widen by: the image's right edge 2339 passes B - BM, and images
    // set the area's right edge all the same.
    CLyfFile layout = OpenLayout("[Template]\nImageNum=1\nSize=1654,2339\n" + unitLine_ +
                                 "[Image1]\nRect=0,0,2339,10\nImageFile=none.bmp\n");
    CCnvLyf::CalcPrintArea(layout, LayoutCounts::Read(layout), LayoutPaper::Of(layout));
    EXPECT_EQ(2339, CLayoutState::PrintArea().right);
}

TEST_F(SECOND_FAMILY_SUITE, ClipRectanglesUseTheBuildsResolution)
{
    // Unit 100: the image 25 units left of the area and cut at 50 units along.
    CLyfFile layout = OpenLayout("[Template]\nUnit=100\nImageNum=1\n[Image1]\nRect=-25,0,75,50\n");
    CLayoutState::SetPrintArea({0, 0, 50, 3000});
    const MonoImage none;
    const ClipRect clip = CCnvLyfImg::CalcClipRect(layout, none, 1);
    const PerBuild first{50, 75}, last{149, 224}, highest{99, 149};
    EXPECT_EQ(first.Here(), clip.left);
    EXPECT_EQ(last.Here(), clip.right);
    EXPECT_EQ(highest.Here(), clip.top);
    EXPECT_EQ(0, clip.bottom);
}

// Objects whose heads and records are left empty: the body's own words, the format
// records, the images section and the paper record stay to be checked.
class EmptyObjects final : public ILayoutObjects {
public:
    void WriteTextHead(CLyfFile&, CTq3File&, int32_t) override {}
    void WriteBarcodeHead(CLyfFile&, CTq3File&, int32_t) override {}
    void Write2dBarcodeHead(CLyfFile&, CTq3File&, int32_t) override {}
    void WriteImageHead(CTq3File&) override {}
    void WriteTextRecords(CLyfFile&, CTq3File&, int32_t, uint64_t) override {}
    void WriteBarcodeRecords(CLyfFile&, CTq3File&, int32_t) override {}
    void Write2dBarcodeRecords(CLyfFile&, CTq3File&, int32_t) override {}
    bool HasNumField(const std::u16string&) override { return false; }
    // The converter's own images section.
    void WriteImagesSection(CLyfFile& layout, CTq3File& file) override
    {
        CLayoutObjects().WriteImagesSection(layout, file);
    }
};

class ScopedLocale {
public:
    explicit ScopedLocale(const char* value)
    {
        if (const char* old = std::getenv("LC_ALL")) old_ = old;
        ::setenv("LC_ALL", value, 1);
    }
    ~ScopedLocale()
    {
        if (old_)
            ::setenv("LC_ALL", old_->c_str(), 1);
        else
            ::unsetenv("LC_ALL");
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    std::optional<std::string> old_;
};

TEST_F(SECOND_FAMILY_SUITE, ALayoutBodyWithOneImagePrintedBottomToTop)
{
    const ScopedLocale locale("en_US.UTF-8"); // code page 1252
    imgtest::WriteBytes(File("a.bmp"), imgtest::MonoBmp({"X..", ".XX"}));
    CLyfFile layout = OpenLayout("[Template]\nPaperID=0\nSize=1654,2339\nBottomToTop=1\nImageNum=1\n" + unitLine_ +
                                 "[Image1]\nRect=100,800,103,802\nImageFile=a.bmp\n");
    {
        CTq3File file(WideFile("out.tq3"), ConverterFile::modeCreate | ConverterFile::modeReadWrite);
        EmptyObjects objects;
        const CCnvLyf body(layout, file, objects);
        file.Close();
    }
    const Bytes out = imgtest::ReadBytes(File("out.tq3"));
    ASSERT_EQ(128u + 20 + 2 + 84 + 13 + 126 + 8, out.size());

    // Start margin: the bottom margin, 47 (70); the area runs from 11 to 1644 at
    // 200 dpi and from -405 to 2060 at 300 dpi; the length is 2339 less both margins.
    const PerBuild x{100 - 47, 100 - 70}, y{1644 - 802, 2060 - 802}, length{2339 - 20 - 47, 2339 - 30 - 70};
    auto word = [](int32_t v) { return Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; };
    Bytes name = {0x00, 0x00};
    for (int i = 0; i < 19; ++i) name.insert(name.end(), {0x20, 0x00});
    const Bytes expected = imgtest::Concat({
        {0x02, 0, 0, 0, 0x54, 0, 0, 0, 0x0D, 0, 0, 0, 0x00, 0, 0, 0}, // objects 2, format 84, images 13, title 0
        {0xE4, 0x04, 0x00, 0x00},                                     // code page 1252, 0
        {0x23, 0xF7},                                                 // the image's placeholder
        {0x00, 0x00},
        word(length.Here()),
        {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00},
        word(x.Here()),
        {0x02, 0x00},
        word(y.Here()),
        {0x03, 0x00}, // x, height, y, width
        name,
        {0xFF, 0xFF, 0x00, 0x00}, // no field, anchor 0
        {0xEE, 0x00, 0x00, 0x00}, // the raster at 238
        {0x01, 0x00, 0x00, 0x00},
        Bytes(12, 0), // order 1, no Num field
        {0x00, 0x00, 0x00, 0x00, 0x01, 0x40, 0x00, 0x01, 0x80, 0x00, 0x01, 0x80, 0x00},
        Bytes(126, 0xFF),
    });
    EXPECT_EQ(expected, imgtest::SliceExact(out, 128, expected.size()));

    const uint64_t time = layout.GetFileTime();
    Bytes timeBytes;
    imgtest::PutLe(timeBytes, time, 8);
    EXPECT_EQ(timeBytes, imgtest::SliceExact(out, out.size() - 8, 8));
}

} // namespace
