// The format section of a layout body in a first-family build (R 203): the six
// header words, one 72-byte record per object (images first), orders across kinds,
// field indexes from the layout's database, the start margin of either direction,
// the image link table and the limit of 255 objects.
#include "LayoutBodySupport.h"

#include "layout/CnvLyf.h"
#include "layout/CnvLyfFmt.h"
#include "layout/LayoutCounts.h"
#include "layout/reader/LayoutPaper.h"

#include "converter/api/ConverterExports.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace lyfbody;

// One object format record as the format lays it out.
struct Record {
    uint16_t x = 0, height = 0, y = 0, width = 0;
    std::string name; // ASCII; one byte per word, blanks after it, 0 first when empty
    uint16_t field = 0xFFFF;
    uint8_t anchor = 0;
    uint32_t link = 0;
    uint16_t order = 0;
    uint16_t num = 0;
};

// Builds the 72-byte record: four position words (8 bytes), twenty name words (40), the field and
// anchor words at offsets 48 and 50, the link dword at 52, then order, num and six zero words from
// 56.
Bytes RecordBytes(const Record& r)
{
    Bytes name;
    for (size_t i = 0; i < 20; ++i) {
        // For "Name" the words are N, a, m, e and then 16 blanks; for an empty name word 0 is 0
        // and the other 19 are blanks.
        const uint16_t w = i < r.name.size() ? static_cast<uint8_t>(r.name[i]) : (i == 0 ? 0 : 0x20);
        const Bytes word = WordBytes({w});
        name.insert(name.end(), word.begin(), word.end());
    }
    // The anchor is shifted into the upper eight bits of its word, so the lower eight are always
    // 0.
    return Concat({WordBytes({r.x, r.height, r.y, r.width}), name,
                   WordBytes({r.field, static_cast<uint16_t>(r.anchor << 8)}), Dword(r.link),
                   WordBytes({r.order, r.num, 0, 0, 0, 0, 0, 0})});
}

// The expected y values in the tests are measured against this print width of 576; the start
// margin is the top margin 20, or the bottom margin 40 under BottomToTop.
LayoutPaper Paper20x40()
{
    LayoutPaper paper;
    paper.topMargin = 20;
    paper.bottomMargin = 40;
    paper.printWidth = 576;
    return paper;
}

class CnvLyfFmtTest : public LayoutTest {
protected:
    // Writes the format section of `layout` (every object written) after a header
    // and returns the section's bytes.
    Bytes Format(CLyfFile& layout, const LayoutPaper& paper = Paper20x40())
    {
        // The counts are read once and passed twice to the format's constructor.
        const LayoutCounts counts = LayoutCounts::Read(layout);
        // CalcPrintArea runs first, so CLayoutState holds the print area when the section is
        // written.
        CCnvLyf::CalcPrintArea(layout, counts, paper);
        auto file = CreateOutput();
        // Constructing the object writes the section; `objects` collects the texts that the format
        // hands on.
        const CCnvLyfFmt format(layout, *file, counts, counts, paper, objects);
        const Bytes bytes = Finish(file);
        // Dropping the 128-byte header makes every offset in the tests start at the section's six
        // header words (12 bytes).
        return Slice(bytes, 128, bytes.size());
    }

    // Receives the content of each text and barcode in record order, and is checked after Format.
    FakeObjects objects;
};

TEST_F(CnvLyfFmtTest, ImagesFirstThenTextsAndBarcodesRankedAcrossKinds)
{
    CLyfFile layout = Open(
        "[Template]\nPaperID=1\nUnit=203\nSize=576,0\n"
        "TextNum=2\nBarcodeNum=1\n2DBarcodeNum=1\nImageNum=1\n"
        "[Text1]\nRect=100,50,400,150\nObjectName=Price3\nAlignment=2\nVerticalAlignment=1\nText=abc\n"
        "[Text2]\nRect=10,300,60,350\nObjectName=Name\nAlignment=1\nVerticalAlignment=65536\n"
        "Text=x{{Num,1,1,0001,x}}\n"
        "[Barcode1]\nRect=200,400,500,500\nObjectName=Price12\nAnchor=7\nData=123\n"
        "[2DBarcode1]\nRect=600,0,700,100\nObjectName=Logo\nAnchor=3\nData=q\n"
        "[Image1]\nRect=0,500,50,600\nImageFile=missing.bmp\nAnchor=9\n");
    // Print area 0,0,700,576; lead margin 20 (the image starts at 0); label length
    // 701 + 20 - 20 - 40 = 661; start margin 20.
    const Bytes expected = Concat({
        WordBytes({1, 661, 0, 5, 0, 0}),
        RecordBytes({.x = 0, .height = 76, .y = 0, .width = 50, .name = "", .anchor = 9, .order = 5}),
        RecordBytes({.x = 80, .height = 100, .y = 426, .width = 300, .name = "Price3", .anchor = 5, .order = 1}),
        RecordBytes({.x = 0, .height = 50, .y = 226, .width = 50, .name = "Name", .anchor = 2, .order = 3, .num = 1}),
        RecordBytes({.x = 180, .height = 100, .y = 76, .width = 300, .name = "Price12", .anchor = 7, .order = 2}),
        RecordBytes({.x = 580, .height = 100, .y = 476, .width = 100, .name = "Logo", .anchor = 3, .order = 4}),
    });
    // Price3 traced: x = 100 - 20 = 80, width 400 - 100 = 300, height 150 - 50 = 100, y = 576 -
    // 150 = 426. For the image, 576 - 600 is held at 0, and its height is the 76 dots from 500 up
    // to 576. For Name, x = 10 - 20 is held at 0.
    EXPECT_EQ(expected, Format(layout));
    // The image contributes no text; the four others appear in record order.
    EXPECT_EQ(std::vector<std::u16string>({u"abc", u"x{{Num,1,1,0001,x}}", u"123", u"q"}), objects.numTexts);
    // The image's link field: header 128, section words 12, then offset 52 of its record.
    EXPECT_EQ(std::vector<uint32_t>({192}),
              std::vector<uint32_t>(CLayoutState::ImageLinks().begin(), CLayoutState::ImageLinks().end()));
    EXPECT_EQ(kCnvErrNone, ConverterLastError());
}

TEST_F(CnvLyfFmtTest, BottomToTopMeasuresFromTheBottomMargin)
{
    CLyfFile layout = Open(
        "[Template]\nUnit=203\nSize=576,0\nBottomToTop=1\nTextNum=3\n"
        "[Text1]\nRect=100,50,400,150\n[Text2]\nRect=40,50,400,150\n[Text3]\nRect=41,50,400,150\n");
    const Bytes section = Format(layout);
    ASSERT_EQ(12u + 3 * 72, section.size());
    // The sixth header word is 1 here and 0 in the first test.
    EXPECT_EQ(1, WordAt(section, 10));
    EXPECT_EQ(60, WordAt(section, 12));     // 100 - bottom margin 40
    EXPECT_EQ(0, WordAt(section, 12 + 72)); // 40 is not beyond the margin
    // Text3 at 41 gives 1, so the margin is subtracted and the result held at 0.
    EXPECT_EQ(1, WordAt(section, 12 + 2 * 72));
}

TEST_F(CnvLyfFmtTest, FieldIndexIsTheColumnOfTheDatabasesFirstLine)
{
    ASSERT_EQ(0, ::mkdir(File("db").c_str(), 0700));
    WriteText(File("items.csv"), "code,name,price\r\n1,a,2\r\n");
    WriteText(File("db/other.csv"), "x,price\r\n");
    const std::string objects =
        "TextNum=4\nBarcodeNum=1\n[Text1]\nFieldName=price\n[Text2]\nFieldName=Price\n[Text3]\nFieldName=code\n"
        "[Text4]\n[Barcode1]\nFieldName=name\n";
    struct Case {
        const char* what;
        std::string database; // the DatabaseFile line
        std::vector<uint16_t> fields;
        int32_t lastError;
    };
    // Columns count from 0 in the header line: price 2, code 0, name 1. "Price" matches nothing,
    // so the comparison keeps case; Text4 names no field at all.
    const Case cases[] = {
        {"beside the layout", "DatabaseFile=items.csv\n", {2, 0xFFFF, 0, 0xFFFF, 1}, kCnvErrNone},
        {"a path of its own",
         "DatabaseFile=" + File("db/other.csv") + "\n",
         {1, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
         kCnvErrNone},
        {"no database", "", {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, kCnvErrNone},
        {"a database that cannot be read",
         "DatabaseFile=gone.csv\n",
         {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
         kCnvErrCsvRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last error is reset before each case because it carries over from earlier
        // conversions in the process.
        SetConverterLastError(kCnvErrNone);
        CLyfFile layout = Open("[Template]\nUnit=203\nSize=576,0\n" + c.database + objects);
        const Bytes section = Format(layout);
        ASSERT_EQ(12u + 5 * 72, section.size());
        std::vector<uint16_t> fields;
        // The field word sits 48 bytes into each record, after the 12-byte section header.
        for (size_t i = 0; i < 5; ++i) fields.push_back(WordAt(section, 12 + 72 * i + 48));
        EXPECT_EQ(c.fields, fields);
        EXPECT_EQ(c.lastError, ConverterLastError());
    }
}

TEST_F(CnvLyfFmtTest, MoreThan255ObjectsAreAllWrittenWithLastError8)
{
    struct Case {
        const char* counts;
        uint16_t objects;
        size_t links;
        int32_t lastError;
    };
    const Case cases[] = {
        {"TextNum=255\n", 255, 0, kCnvErrNone},
        {"TextNum=44\nImageNum=256\n", 300, 255, kCnvErrTooManyObjects},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counts);
        SetConverterLastError(kCnvErrNone);
        CLyfFile layout = Open(std::string("[Template]\nUnit=203\nSize=576,0\n") + c.counts);
        const Bytes section = Format(layout);
        EXPECT_EQ(12u + 72u * c.objects, section.size());
        // The fourth header word holds the object count.
        EXPECT_EQ(c.objects, WordAt(section, 6));
        EXPECT_EQ(c.lastError, ConverterLastError());
        const auto links = CLayoutState::ImageLinks();
        ASSERT_EQ(c.links, links.size());
        // Images come first, so the k-th image is record k, and its link field is at header 128 +
        // section 12 + 72k + 52.
        for (size_t k = 0; k < links.size(); ++k) ASSERT_EQ(128 + 12 + 72 * k + 52, links[k]) << k;
    }
}

} // namespace
