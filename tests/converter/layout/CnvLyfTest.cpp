// The whole layout body in a first-family build (R 203): the four section sizes in
// their order, the code page, the sections, the paper record and the file time;
// the images' links filled in by the images section; a paper the table lacks;
// object counts that cannot be converted; and the display title. Then the print area
// (head 576 dots, right clamp 85038), worked out by hand from the layout's numbers.
#include "LayoutBodySupport.h"

#include "text/CnvChar.h"
#include "layout/CnvLyf.h"
#include "layout/CnvLyfDTxt.h"
#include "layout/CnvLyfGF.h"
#include "layout/LayoutCounts.h"
#include "layout/reader/LayoutPaper.h"
#include "layout/reader/LayoutState.h"
#include "frame/ConversionFrame.h"
#include "core/ConverterError.h"

#include "converter/api/ConverterExports.h"
#include "platform/files/FileTime.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using namespace lyfbody;

constexpr uint64_t kLayoutTimeUtc = 133444736000000000ULL; // 2023-11-14 22:13:20 UTC

class CnvLyfTest : public LayoutTest {
protected:
    // Writes the layout, dates it kLayoutTimeUtc and converts it into out.tq3 with
    // the fake objects; returns the file.
    Bytes Convert(const std::string& text)
    {
        CLyfFile layout = Open(text);
        const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
        EXPECT_EQ(0, ::utimensat(AT_FDCWD, File("label.lyf").c_str(), times, 0));
        auto file = CreateOutput();
        const CCnvLyf body(layout, *file, objects);
        positionAfter = file->GetPosition();
        return Finish(file);
    }

    static Bytes FileTimeBytes()
    {
        const uint64_t local = platform::UtcToLocalFileTime(kLayoutTimeUtc);
        return Concat({Dword(static_cast<uint32_t>(local)), Dword(static_cast<uint32_t>(local >> 32))});
    }

    FakeObjects objects;
    uint64_t positionAfter = 0;
};

TEST_F(CnvLyfTest, OneTextSizesInTheirOrderThenSectionsPaperAndTime)
{
    const ScopedEnv locale("LC_ALL", "pl_PL.UTF-8"); // ANSI code page 1250
    LoadPapers({{.id = 1, .offset = 0, .width = 576, .top = 20, .bottom = 40, .tag = 7}});
    const Bytes file = Convert(
        "[Template]\nPrinterID=4537\nPaperID=1\nUnit=203\nSize=576,0\nTitle=Hi\nTextNum=1\n"
        "[Text1]\nRect=100,50,400,150\nObjectName=Price3\nAlignment=2\nVerticalAlignment=1\n"
        "Text=abc\n");
    const Bytes name = WordBytes({'P',  'r',  'i',  'c',  'e',  '3',  0x20, 0x20, 0x20, 0x20,
                                  0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20});
    const Bytes expected = Concat({
        Dword(8),
        Dword(12 + 72),
        Dword(0),
        Dword(4),
        WordBytes({1250, 0}),
        // objects: the text's head and records
        WordBytes({0xA100, 0, 0xB100, 0}),
        // format: paper 1, length 401 + lead 100 - 60, count 1, top to bottom
        WordBytes({1, 441, 0, 1, 0, 0}),
        // x 100 - 20, height, y 576 - 150, width; name; no field; anchor 5; no link;
        // order 1; no Num field
        WordBytes({80, 100, 426, 300}),
        name,
        WordBytes({0xFFFF, 0x0500}),
        Dword(0),
        WordBytes({1, 0, 0, 0, 0, 0, 0, 0}),
        // title
        WordBytes({'H', 'i'}),
        PaperRecord({.id = 1, .offset = 0, .width = 576, .top = 20, .bottom = 40, .tag = 7}),
        FileTimeBytes(),
    });
    ASSERT_EQ(128 + expected.size(), file.size());
    EXPECT_EQ(expected, Slice(file, 128, expected.size()));
    // The header stays blank for the export to complete.
    EXPECT_EQ(Concat({{0x90, 0x80, 0x37, 0x45, 0x30}, Bytes(123, 0)}), Slice(file, 0, 128));
    EXPECT_EQ(1, objects.imageSections);
    EXPECT_EQ(144u, positionAfter); // left after the size fields
}

TEST_F(CnvLyfTest, ImagesSectionAfterTheTitleAndItsRasterLinked)
{
    LoadPapers({{.id = 1, .offset = 0, .width = 576, .top = 20, .bottom = 40}});
    const Bytes file = Convert(
        "[Template]\nPaperID=1\nUnit=203\nSize=576,0\nTitle=ABCD\nTextNum=1\nImageNum=1\n"
        "[Text1]\nRect=100,50,400,150\n[Image1]\nRect=0,0,50,50\nImageFile=none.bmp\n");
    // objects: image head, F723, separator, text head and records: 14 bytes;
    // format: 12 + 2 records; title: 4 words; images: 0, 0 and two raster bytes.
    EXPECT_EQ(Concat({Dword(14), Dword(156), Dword(6), Dword(8)}), Slice(file, 128, 16));
    EXPECT_EQ(WordBytes({0xA400, 0xF723, 0xF70F, 0xA100, 0, 0xB100, 0}), Slice(file, 148, 14));
    const size_t title = 148 + 14 + 156;
    EXPECT_EQ(WordBytes({'A', 'B', 'C', 'D'}), Slice(file, title, 8));
    EXPECT_EQ(Concat({WordBytes({0, 0}), {0xCC, 0xCC}}), Slice(file, title + 8, 6));
    // The image's record comes first in the format section; its link holds the
    // raster's position, just after the images section's two 0 words.
    const size_t imageRecord = 148 + 14 + 12;
    EXPECT_EQ(title + 8 + 4, DwordAt(file, imageRecord + 52));
    EXPECT_EQ(126u + 8u, file.size() - (title + 8 + 6));
}

TEST_F(CnvLyfTest, PaperMissingFromTheTableGivesNoMarginsAndTheFirstRecord)
{
    LoadPapers({{.id = 1, .offset = 3, .width = 576, .top = 20, .bottom = 40, .tag = 9},
                {.id = 2, .offset = 0, .width = 500, .top = 1, .bottom = 1, .tag = 50}});
    const Bytes file =
        Convert("[Template]\nPaperID=9\nUnit=203\nSize=576,0\nTextNum=1\n[Text1]\nRect=100,50,400,150\n");
    const size_t record = 148 + 8 + 12;
    // No printable width: the print area is the line 576..576 and meets nothing.
    EXPECT_EQ(WordBytes({0, 0, 576, 0}), Slice(file, record, 8));
    // Lead margin 100 (no top margin), length 401 + 100.
    EXPECT_EQ(WordBytes({9, 501, 0, 1, 0, 0}), Slice(file, 148 + 8, 12));
    EXPECT_EQ(PaperRecord({.id = 1, .offset = 3, .width = 576, .top = 20, .bottom = 40, .tag = 9}),
              Slice(file, file.size() - 8 - 126, 126));
}

TEST_F(CnvLyfTest, ObjectCountsThatCannotBeConvertedAreRefused)
{
    const char* const counts[] = {
        "TextNum=abc\n", "TextNum=1\nImageNum=-2\n",
        "TextNum=40000\nImageNum=25536\n", // 65536 objects: more than the count word holds
    };
    for (const char* c : counts) {
        SCOPED_TRACE(c);
        EXPECT_THROW(Convert(std::string("[Template]\nUnit=203\n") + c), InvalidArgumentError);
        EXPECT_TRUE(objects.sectionStarts.empty());
        EXPECT_EQ(0, objects.imageSections);
    }
    // 65535 objects are counted.
    CLyfFile layout = Open("[Template]\nTextNum=40000\nImageNum=25535\n");
    EXPECT_EQ(65535, LayoutCounts::Read(layout).Total());

    // Through the export: the conversion fails with last error 6.
    LoadPapers({{.id = 1, .width = 576, .top = 20, .bottom = 40}});
    WriteText(File("bad.lyf"), "[Template]\nPrinterID=4537\nPaperID=1\nUnit=203\nTextNum=abc\n");
    platform::ForgetProfileCache();
    EXPECT_EQ(0, ConvertLyfToTq3(WideFile("bad.lyf"), WideFile("bad.tq3")));
    EXPECT_EQ(kCnvErrOther, ConverterLastError());
}

TEST_F(CnvLyfTest, ObjectsThatFindNoRoomFailTheConversionWithFourteen)
{
    LoadPapers({{.id = 1, .width = 576, .top = 20, .bottom = 40}});
    // A layout of `texts` texts of 1000 characters, about 2 KB each in the section.
    auto convert = [&](int texts) {
        std::string lyf =
            "[Template]\nPrinterID=4537\nPaperID=1\nUnit=203\nSize=576,0\nTextNum=" + std::to_string(texts) + "\n";
        for (int i = 1; i <= texts; ++i)
            lyf += "[Text" + std::to_string(i) + "]\nRect=10,10,500,100\nText=" + std::string(1000, 'A') + "\n";
        WriteText(File("full.lyf"), lyf);
        platform::ForgetProfileCache();
        return ConvertLyfToTq3(WideFile("full.lyf"), WideFile("full.tq3"));
    };

    // 120 of them: the section is full after some 110, the last one begun is cut.
    EXPECT_EQ(0, convert(120));
    EXPECT_EQ(kCnvErrObjectSkipped, ConverterLastError());
    // The template is still written whole, with the texts that fitted.
    const Bytes file = ReadBytes(File("full.tq3"));
    ASSERT_GT(file.size(), 148u);
    EXPECT_GE(DwordAt(file, 128), 225970u);
    EXPECT_LT(DwordAt(file, 128), 226100u);

    // Two of them fit: nothing is left out.
    EXPECT_EQ(1, convert(2));
    EXPECT_EQ(kCnvErrNone, ConverterLastError());
}

TEST_F(CnvLyfTest, DisplayTitleFirstCodesAndSecondOnesUpTo15Words)
{
    struct Case {
        int32_t language;
        std::u16string title;
        Bytes words;
    };
    const Case cases[] = {
        {'0', u"Hi", WordBytes({'H', 'i'})},
        {'0', u"", Bytes{}},
        {'0', u"ABCDEFGHIJKLMNOPQRST",
         WordBytes({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O'})},
        {'0', u"\"\u00fc\u20ac", WordBytes({0x02, 0x8D, 0x20})},
        {'1', u"ガパア", WordBytes({0xB6, 0xDE, 0xCA, 0xDF, 0xB1})},
        // The 15th word is the first code of the last character; its second is dropped.
        {'1', u"ああああああああああああああガ",
         WordBytes({0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB6})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.title.size()));
        CCnvChar::SetLanguage(c.language);
        WriteBytes(File("title.lyf"), Utf16File(u"[Template]\r\nTitle=" + c.title + u"\r\n"));
        platform::ForgetProfileCache();
        const CLyfFile layout(WideFile("title.lyf"), WideFile("title.lyf"));
        auto file = CreateOutput();
        const CCnvLyfDTxt title(layout, *file);
        const Bytes bytes = Finish(file);
        EXPECT_EQ(c.words, Slice(bytes, 128, bytes.size()));
    }
}

// --- the print area ---------------------------------------------------------------

using PrintAreaTest = LayoutTest;

TEST_F(PrintAreaTest, CentredOnTheHeadShiftedByTheOffsetAndLimitedAlongTheLabel)
{
    struct Case {
        const char* what;
        std::string layout;
        LayoutPaper paper;
        LyfRect area;
    };
    const Case cases[] = {
        {"centred on the head",
         "[Template]\nUnit=203\nSize=576,0\nTextNum=1\n[Text1]\nRect=100,50,400,150\n",
         MakePaper(20, 40, 576, 0),
         {0, 0, 400, 576}},
        {"offset, top to bottom: bottom (576+1+400)/2-100, top 388-576",
         "[Template]\nUnit=203\nSize=400,0\nTextNum=1\n[Text1]\nRect=100,50,400,150\n",
         MakePaper(20, 40, 576, 100),
         {0, -188, 400, 388}},
        {"offset, bottom to top: top 100-(576-400+1)/2",
         "[Template]\nUnit=203\nSize=400,0\nBottomToTop=1\nTextNum=1\n[Text1]\nRect=100,50,400,150\n",
         MakePaper(20, 40, 576, 100),
         {0, 12, 400, 588}},
        {"bottom to top never starts above 0",
         "[Template]\nUnit=203\nSize=400,0\nBottomToTop=1\nTextNum=1\n[Text1]\nRect=100,50,400,150\n",
         MakePaper(20, 40, 576, 0),
         {0, 0, 400, 576}},
        {"the length less the bottom margin limits the objects",
         "[Template]\nUnit=203\nSize=576,300\nTextNum=1\n[Text1]\nRect=100,50,400,150\n",
         MakePaper(20, 40, 576, 0),
         {0, 0, 260, 576}},
        {"but not the images",
         "[Template]\nUnit=203\nSize=576,300\nTextNum=1\nImageNum=1\n[Text1]\nRect=100,50,400,150\n"
         "[Image1]\nRect=0,0,500,100\nImageFile=missing.bmp\n",
         MakePaper(20, 40, 576, 0),
         {0, 0, 500, 576}},
        {"the right clamp",
         "[Template]\nUnit=203\nSize=576,0\nBarcodeNum=1\n[Barcode1]\nRect=0,0,90000,10\n",
         MakePaper(20, 40, 576, 0),
         {0, 0, 85038, 576}},
        {"Unit 100: width rounded up (284), margin 19, head 283, offset 4 truncated",
         "[Template]\nUnit=100\nSize=250,200\n2DBarcodeNum=1\n[2DBarcode1]\nRect=0,0,190,10\n",
         MakePaper(20, 40, 576, 10),
         {0, -21, 181, 263}},
        {"right edges below 0 leave the right edge at 0",
         "[Template]\nUnit=203\nSize=576,0\nTextNum=1\n[Text1]\nRect=-50,0,-10,10\n",
         MakePaper(20, 40, 576, 0),
         {0, 0, 0, 576}},
        {"Unit 0: no width, head or offset",
         "[Template]\nUnit=0\nSize=576,0\nTextNum=1\n[Text1]\nRect=0,0,400,10\n",
         MakePaper(20, 40, 576, 0),
         {0, 288, 400, 288}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLyfFile layout = Open(c.layout);
        CCnvLyf::CalcPrintArea(layout, LayoutCounts::Read(layout), c.paper);
        EXPECT_EQ(c.area, CLayoutState::PrintArea());
    }
}

TEST_F(PrintAreaTest, ImagesReachAsFarAsTheirBitmaps)
{
    // A 1-bit BMP 406 pixels wide widens a 100-unit rectangle to 406 units (Unit = R).
    WriteBytes(File("wide.bmp"), BlackBmp(406, 2));
    CLyfFile layout = Open(
        "[Template]\nUnit=203\nSize=576,0\nImageNum=1\n[Image1]\nRect=0,0,100,50\n"
        "ImageFile=wide.bmp\n");
    const LayoutCounts counts = LayoutCounts::Read(layout);
    const LayoutPaper paper = MakePaper(20, 40, 576, 0);
    CCnvLyf::CalcPrintArea(layout, counts, paper);
    EXPECT_EQ(406, CLayoutState::PrintArea().right);
    // Label length: 407 + lead 20 - 60 = 367, but the image is 407 dots wide.
    EXPECT_EQ(407, CCnvLyfGF::CalcLabelLength(layout, counts, paper, 20));
}

} // namespace
