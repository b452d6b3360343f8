// A layout with a 1D and a 2D barcode converted end to end through a loaded build
// (QTRN4537), as the program loads one: the paper table comes from the system
// image's driver folder, and the objects section of the template file is compared
// word for word. A refused barcode and a dropped 2D barcode make the conversion fail
// with their last errors.
#include "BarcodeTestSupport.h"

#include "ConverterBuild.h"
#include "PaperRecords.h"
#include "ScopedEnv.h"
#include "SystemImageFolder.h"

#include "converter/api/ConverterExports.h"

namespace {

using namespace bctest;

// Paper 5: 576 dots wide, margins 20 and 40. With Size 576,0 the print area runs
// from y 0 to 576 and x 0 to the largest right edge (500): every rectangle below
// lies inside it.
const std::string kLayoutHead =
    "[Template]\nPrinterID=4537\nPaperID=5\nUnit=203\nSize=576,0\nBarcodeNum=1\n2DBarcodeNum=1\n";

class BarcodeBuildTest : public BarcodeFixture {
protected:
    void SetUp() override
    {
        BarcodeFixture::SetUp();
        ASSERT_TRUE(build_.Load("4537")) << build_.Error();
        initialize_ = build_.Require<PfnInitialize>("Initialize");
        queryInfo_ = build_.Require<PfnQueryInfo>("QueryInfo");
        convert_ = build_.Require<PfnConvert>("CnvLyfToTq3");
        lastError_ = build_.Require<PfnMvGetLastError>("MvGetLastError");
        ASSERT_TRUE(initialize_ && queryInfo_ && convert_ && lastError_);
    }
    void TearDown() override
    {
        build_.Unload();
        BarcodeFixture::TearDown();
    }

    // Converts the layout `text` and returns the result; the objects section of the
    // template file goes to `objects`. The machine holds a model data file with
    // paper 5 alone.
    int32_t Convert(const std::string& text, Words& objects)
    {
        const SystemImageFolder system(File("system"));
        const ScopedEnv locale("LC_ALL", "C.UTF-8");
        const Paper paper{.id = 5, .width = 576, .top = 20, .bottom = 40, .blank = true};
        system.AddDriverFile("TQt4537a.bin", ModelFile({paper}, "", 0x00));
        WriteBytes(File("label.lyf"), Bytes(text.begin(), text.end()));
        initialize_("4537");
        queryInfo_(6, '0', 0);
        const int32_t result = convert_(File("label.lyf").c_str(), File("label.tq3").c_str());
        const Bytes file = ReadBytes(File("label.tq3"));
        if (file.size() >= 148) {
            const uint32_t size = DwordAt(file, 128);
            if (148 + uint64_t{size} <= file.size())
                objects = AsWords(Bytes(file.begin() + 148, file.begin() + 148 + size));
        }
        return result;
    }

    ConverterBuild build_;
    PfnInitialize initialize_ = nullptr;
    PfnQueryInfo queryInfo_ = nullptr;
    PfnConvert convert_ = nullptr;
    PfnMvGetLastError lastError_ = nullptr;
};

// The fixed head records of a 1D or 2D barcode: block record with control code 1 and
// the rotation code, line/font record of face class 3.
Words Head(uint16_t rotationCode)
{
    return {0xF721, static_cast<uint16_t>(1 | rotationCode << 3), 0, 0, 0xF722, 0xF710, 0, 3, 0x0011, 0, 0, 0, 0xF711};
}

TEST_F(BarcodeBuildTest, BarcodesBecomeRecordsOfTheObjectsSection)
{
    Words objects;
    const int32_t result =
        Convert(kLayoutHead +
                    "[Barcode1]\nRect=10,100,300,200\nRotate=270\nProtocol=4\nWidth=16\nData=AB\\,1\n"
                    "[2DBarcode1]\nRect=400,0,500,300\nProtocol=16\nModel=4\nWidth=12\n"
                    "2DAspect=2\nData=\\d\\aX\n",
                objects);
    ASSERT_EQ(1, result) << "last error " << lastError_();
    EXPECT_EQ(0, lastError_());
    const Words expected = Join({
        // turned 270 degrees (rotation code 1): the bars run across the rectangle's
        // width, 290 dots; code 2, width code 4, 4 words, 4 columns: 0x00400882
        Head(1),
        {0xF709, 0x0882, 0x0040, 290, 0xF70B, 0x41, 0x42, 0x192C, 0x31, 0xF70A},
        {0xF70F},
        // the protocol-16 block of a symbol 300 dots high; "\d\a" is one "|"
        Head(0),
        {0xF73C, 14, 3, 6, 15, 0, 21, 0, 1, 12, 4, 0, 0, 0, 44, 1, 0x7C, 0x58, 0xF73D},
    });
    EXPECT_EQ(expected, objects);
}

TEST_F(BarcodeBuildTest, RefusedAndDroppedBarcodesFailTheConversion)
{
    struct Case {
        const char* name;
        std::string objects;
        int32_t lastError;
        Words section;
    };
    const std::string bar = "[Barcode1]\nRect=10,100,300,200\nProtocol=6\nData=12\n";
    const std::string symbol = "[2DBarcode1]\nRect=400,0,500,300\nProtocol=12\nModel=0\nData=Z\n";
    for (const Case& c :
         {// two words where code 6 needs three: the record stays without its length and
          // end tag, and the 2D barcode still follows
          Case{"too short", bar + symbol, 17,
               Join({Head(0),
                     {0xF709, 0x0046, 0x0040, 100, 0xF70B, 0x31, 0x32},
                     {0xF70F},
                     Head(0),
                     {0xF734, 10, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0x5A, 0xF735}})},
          // a protocol that no 2D barcode has: its head records stay, nothing else
          Case{"dropped",
               "[Barcode1]\nRect=10,100,300,200\nProtocol=6\nData=123\n[2DBarcode1]\nRect=400,0,500,300\n"
               "Protocol=13\nData=Z\n",
               14,
               Join({Head(0), {0xF709, 0x0646, 0x0040, 100, 0xF70B, 0x31, 0x32, 0x33, 0xF70A}, {0xF70F}, Head(0)})}}) {
        SCOPED_TRACE(c.name);
        Words objects;
        EXPECT_EQ(0, Convert(kLayoutHead + c.objects, objects));
        EXPECT_EQ(c.lastError, lastError_());
        EXPECT_EQ(c.section, objects);
    }
}

} // namespace
