// 2D barcode records of a first-family 203 dpi build: each protocol's whole record
// with its length word, the model, error-correction, symbol-size and joint values,
// the protocol-16 parameter block, the data of each protocol with escapes, commas,
// Num fields and multi-byte characters, and the objects that are dropped.
#include "BarcodeTestSupport.h"

#include "barcodes/BarcodeData.h"
#include "barcodes/CnvLyf2dBc.h"

#include <string>

namespace {

using namespace bctest;

class CnvLyf2dBcTest : public BarcodeFixture {
protected:
    Words Record(const std::string& keys)
    {
        CLyfFile layout = Open(Layout2d(keys));
        return Written([&](CTq3File& file) { CCnvLyf2dBc().WriteBarcode(layout, file, 0); });
    }
};

struct RecordCase {
    const char* name;
    const char* keys;
    Words words;
};

class Barcode2dRecordTest : public CnvLyf2dBcTest, public testing::WithParamInterface<RecordCase> {};

// The print area is 0,0 to 2000,1500 (layout units of 1/203 inch: dots).
TEST_P(Barcode2dRecordTest, RecordHoldsTagsLengthParametersAndData)
{
    EXPECT_EQ(GetParam().words, Record(std::string("Rect=0,0,100,300\n") + GetParam().keys));
    EXPECT_FALSE(Skipped());
    EXPECT_EQ(0, LastError());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Barcode2dRecordTest,
    testing::Values(
        // size code 2, M 2, 0, 0, E 8 (dword), Column 4, Row 0, 50 (dword); L 10 + 3
        RecordCase{"P10",
                   "Protocol=10\nData=ABC\nSize=8\nModel=5\nECC=9\nColumn=4\nRow=0\n",
                   {0xF732, 13, 2, 2, 0, 0, 8, 0, 4, 0, 50, 0, 0x41, 0x42, 0x43, 0xF733}},
        RecordCase{"P10Values",
                   "Protocol=10\nData=A\nSize=16\nModel=1\nECC=12\nColumn=65537\nRow=-1\n",
                   {0xF732, 11, 4, 1, 0, 0, 12, 0, 1, 0xFFFF, 50, 0, 0x41, 0xF733}},
        RecordCase{"P10Ecc1",
                   "Protocol=10\nData=A\nSize=6\nModel=0\nECC=1\n",
                   {0xF732, 11, 2, 0, 0, 0, 0, 0, 0, 0, 50, 0, 0x41, 0xF733}},
        // size code 4, M 3, four 0, E 4, 0; the data, then a backslash; L 9 + 3
        RecordCase{"P11",
                   "Protocol=11\nData=ABC\nSize=16\nModel=2\nECC=3\n",
                   {0xF730, 12, 4, 3, 0, 0, 0, 0, 4, 0, 0x41, 0x42, 0x43, 0x5C, 0xF731}},
        RecordCase{"P11Model5Ecc4",
                   "Protocol=11\nData=A\nModel=5\nECC=4\n",
                   {0xF730, 10, 3, 3, 0, 0, 0, 0, 2, 0, 0x41, 0x5C, 0xF731}},
        RecordCase{"P11ModelMinus1EccMinus1",
                   "Protocol=11\nData=A\nModel=-1\nECC=-1\n",
                   {0xF730, 10, 3, 0, 0, 0, 0, 0, 2, 0, 0x41, 0x5C, 0xF731}},
        RecordCase{"P11Model0Ecc0",
                   "Protocol=11\nData=A\nSize=20\nModel=0\nECC=0\n",
                   {0xF730, 10, 5, 1, 0, 0, 0, 0, 1, 0, 0x41, 0x5C, 0xF731}},
        // size code 7, M 1, seven 0; L 9 + 2
        RecordCase{"P12",
                   "Protocol=12\nData=AB\nSize=24\nModel=7\n",
                   {0xF734, 11, 7, 1, 0, 0, 0, 0, 0, 0, 0, 0x41, 0x42, 0xF735}},
        RecordCase{"P12Model0",
                   "Protocol=12\nData=A\nSize=8\nModel=0\n",
                   {0xF734, 10, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0x41, 0xF735}},
        // M 1, 0, 0x5C; a comma is written as backslash, comma and counts 2: L 3 + 4
        RecordCase{"P15", "Protocol=15\nData=A,B\nModel=3\n", {0xF738, 7, 1, 0, 0x5C, 0x41, 0x5C, 0x2C, 0x42, 0xF739}},
        RecordCase{"P15Model2", "Protocol=15\nData=A\nModel=2\n", {0xF738, 4, 0, 0, 0x5C, 0x41, 0xF739}},
        RecordCase{"P15Model0", "Protocol=15\nData=A\nModel=0\n", {0xF738, 4, 2, 0, 0x5C, 0x41, 0xF739}},
        // an escaped comma is one escape code and counts 1: L 3 + 3
        RecordCase{"P15EscapedComma", "Protocol=15\nData=A\\,B\n", {0xF738, 6, 2, 0, 0x5C, 0x41, 0x192C, 0x42, 0xF739}},
        // W 3, 3 x 2DAspect 2, split(3 x 5), split(3 x 7), 1, model code 12, columns 4,
        // 0, flag 0, 0, split(300) = 44, 1; L 12 + 1
        RecordCase{"P16",
                   "Protocol=16\nData=X\nModel=4\nWidth=12\n2DAspect=2\n",
                   {0xF73C, 13, 3, 6, 15, 0, 21, 0, 1, 12, 4, 0, 0, 0, 44, 1, 0x58, 0xF73D}},
        // W 4, aspect 3, group 6 (34), model code 20, columns held to 20, flag 1; the
        // four characters \D\A are one "|": L 12 + 2
        RecordCase{"P16Model12",
                   "Protocol=16\nData=\\D\\AX\nModel=12\nWidth=16\n2DAspect=3\nExpColumn=25\n",
                   {0xF73C, 14, 4, 12, 136, 0, 136, 0, 1, 20, 20, 0, 1, 0, 44, 1, 0x7C, 0x58, 0xF73D}},
        RecordCase{"P16Model13",
                   "Protocol=16\nData=1\nModel=13\nWidth=8\nExpColumn=-1\n",
                   {0xF73C, 13, 2, 0, 68, 0, 68, 0, 1, 21, 20, 0, 1, 0, 44, 1, 0x31, 0xF73D}},
        RecordCase{"P16Model0",
                   "Protocol=16\nData=1\nModel=0\nExpColumn=7\n2DAspect=-1\n",
                   {0xF73C, 13, 2, 0xFFFE, 66, 0, 66, 0, 1, 8, 7, 0, 0, 0, 44, 1, 0x31, 0xF73D}},
        RecordCase{"P16Model2",
                   "Protocol=16\nData=1\nModel=2\nExpColumn=3\n",
                   {0xF73C, 13, 2, 0, 26, 0, 26, 0, 1, 10, 4, 0, 0, 0, 44, 1, 0x31, 0xF73D}},
        RecordCase{"P16Model8",
                   "Protocol=16\nData=1\nModel=8\nWidth=12\n",
                   {0xF73C, 13, 3, 0, 30, 0, 30, 0, 1, 16, 4, 0, 0, 0, 44, 1, 0x31, 0xF73D}},
        RecordCase{"P16Model6",
                   "Protocol=16\nData=1\nModel=6\nWidth=12\n",
                   {0xF73C, 13, 3, 0, 99, 0, 99, 0, 1, 14, 4, 0, 0, 0, 44, 1, 0x31, 0xF73D}},
        // size code 5, M 0, E 50, symbol size 10, JointNum 3 -> 2, 3, the MessageID,
        // 0, the data: L 7 + 2 + 2
        RecordCase{"P17",
                   "Protocol=17\nData=AB\nMessageID=M1\nSize=20\nModel=0\nECC=50\nSymbolSize=10\nJointNum=3\n",
                   {0xF73A, 11, 5, 0, 50, 10, 2, 3, 0x4D, 0x31, 0, 0x41, 0x42, 0xF73B}},
        RecordCase{"P17Joint0",
                   "Protocol=17\nData=A\nModel=1\nECC=99\nSymbolSize=3\nJointNum=0\n",
                   {0xF73A, 8, 3, 1, 99, 3, 1, 1, 0, 0x41, 0xF73B}},
        RecordCase{"P17Joint1",
                   "Protocol=17\nData=A\nModel=0\nECC=100\nSymbolSize=40\nJointNum=1\n",
                   {0xF73A, 8, 3, 0, 0, 0, 0, 0, 0, 0x41, 0xF73B}},
        RecordCase{"P17Model2",
                   "Protocol=17\nData=A\nModel=2\nSymbolSize=4\n",
                   {0xF73A, 8, 3, 2, 0, 0, 1, 1, 0, 0x41, 0xF73B}},
        RecordCase{"P17Model1Size5",
                   "Protocol=17\nData=A\nModel=1\nSymbolSize=5\nECC=1\n",
                   {0xF73A, 8, 3, 1, 1, 0, 1, 1, 0, 0x41, 0xF73B}},
        RecordCase{"P17Model0Size4",
                   "Protocol=17\nData=A\nModel=5\nSymbolSize=4\n",
                   {0xF73A, 8, 3, 2, 0, 0, 1, 1, 0, 0x41, 0xF73B}},
        RecordCase{
            "P17Size32", "Protocol=17\nData=A\nSymbolSize=32\n", {0xF73A, 8, 3, 0, 0, 32, 1, 1, 0, 0x41, 0xF73B}},
        // the MessageID takes the escapes of the data but no fields
        RecordCase{"P17MessageEscapes",
                   "Protocol=17\nData=A\nMessageID=\\\\{{Num,1,1,2,x}}\n",
                   {0xF73A, 24,   3,    0,    0,    0,    1,    1,    0x195C, 0x7B, 0x7B, 0x4E, 0x75,  0x6D,
                    0x2C,   0x31, 0x2C, 0x31, 0x2C, 0x32, 0x2C, 0x78, 0x7D,   0x7D, 0,    0x41, 0xF73B}}),
    [](const testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

struct DataCase {
    const char* name;
    const char* keys;
    Words words;
};

class Barcode2dDataTest : public CnvLyf2dBcTest, public testing::WithParamInterface<DataCase> {};

// Protocol 12 (a fixed part of 9 words) and 16 (12) with their data: the length word
// counts every word the data takes.
TEST_P(Barcode2dDataTest, LengthCountsTheDataWords)
{
    EXPECT_EQ(GetParam().words, Record(std::string("Rect=0,0,100,300\nSize=8\n") + GetParam().keys));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Barcode2dDataTest,
    testing::Values(
        // "\\" counts 1, another backslash pair its second character
        DataCase{"Escapes",
                 "Protocol=12\nData=\\\\\\A\\x\n",
                 {0xF734, 12, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0x195C, 0x000A, 0x78, 0xF735}},
        // a character above U+007F after a backslash is no escape key: the pair
        // counts and writes that character
        DataCase{"NonAsciiAfterBackslash",
                 "Protocol=12\nData=\\‰\\Œ\n",
                 {0xF734, 11, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0x89, 0x8C, 0xF735}},
        DataCase{"TrailingBackslash", "Protocol=12\nData=A\\\n", {0xF734, 10, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0x41, 0xF735}},
        // a Num field: its opening group and closing word count 7
        DataCase{"NumField",
                 "Protocol=12\nData=A{{Num,1,1,5,x}}\n",
                 {0xF734, 18,     2,      0,      0,      0,      0,      0,    0,      0,     0,
                  0x41,   0xF760, 0x06F1, 0x1000, 0xF762, 0x1431, 0xF763, 0x35, 0xF761, 0xF735}},
        DataCase{"EmptyData", "Protocol=12\n", {0xF734, 9, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0xF735}},
        // protocol 16: "\d\a" in either case is one "|", "\\d\a" is not (the pair
        // comes first), and a field behind the sequence keeps its characters
        DataCase{"P16Lower",
                 "Protocol=16\nModel=1\nData=\\d\\a\n",
                 {0xF73C, 13, 2, 0, 66, 0, 66, 0, 1, 9, 4, 0, 0, 0, 44, 1, 0x7C, 0xF73D}},
        DataCase{"P16AfterPair",
                 "Protocol=16\nModel=1\nData=\\\\d\\a\n",
                 {0xF73C, 15, 2, 0, 66, 0, 66, 0, 1, 9, 4, 0, 0, 0, 44, 1, 0x195C, 0x64, 0x0086, 0xF73D}},
        DataCase{"P16FieldAfter",
                 "Protocol=16\nModel=1\nData=\\d\\aX{{Num,1,1,5,x}}\n",
                 {0xF73C, 22, 2,    0,    66,     0,      66,     0,      1,      9,      4,    0,      0,     0,
                  44,     1,  0x7C, 0x58, 0xF760, 0x06F1, 0x1000, 0xF762, 0x1431, 0xF763, 0x35, 0xF761, 0xF73D}},
        DataCase{"P16FieldAround",
                 "Protocol=16\nModel=1\nData={{Num,1,1,\\d\\a,x}}Y\n",
                 {0xF73C, 21, 2, 0,      66,     0,      66,     0,      1,      9,    4,      0,    0,
                  0,      44, 1, 0xF760, 0x06F1, 0x1000, 0xF762, 0x1431, 0xF763, 0x7C, 0xF761, 0x59, 0xF73D}}),
    [](const testing::TestParamInfo<DataCase>& info) { return std::string(info.param.name); });

TEST_F(CnvLyf2dBcTest, MultiByteCharactersCountTheirBytes)
{
    SetMode(CCnvChar::Japanese, 932);
    EXPECT_EQ((Words{0xF734, 12, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0x8A, 0xBF, 0x41, 0xF735}),
              Record("Rect=0,0,100,300\nProtocol=12\nSize=8\nData=漢A\n"));
    // protocol 11's closing backslash is the single byte 5C in this code page too
    EXPECT_EQ((Words{0xF730, 11, 3, 1, 0, 0, 0, 0, 2, 0, 0xB1, 0x41, 0x5C, 0xF731}),
              Record("Rect=0,0,100,300\nProtocol=11\nData=ｱA\nModel=0\nECC=1\n"));
}

TEST_F(CnvLyf2dBcTest, SymbolHeightIsTheClippedRectangleAcrossTheSymbol)
{
    struct Case {
        const char* rect;
        uint16_t low;
        uint16_t high;
    };
    for (const Case& c : {Case{"Rect=0,0,100,300", 44, 1}, Case{"Rect=0,0,100,300\nRotate=90", 100, 0},
                          Case{"Rect=0,0,700,100\nRotate=270", 188, 2}, Case{"Rect=0,1400,100,1700", 100, 0},
                          Case{"Rect=3000,0,3100,100", 0, 0}, Case{"Rect=0,0,10,1500", 220, 5}}) {
        SCOPED_TRACE(c.rect);
        const Words record = Record(std::string(c.rect) + "\nProtocol=16\nModel=1\nData=1\n");
        ASSERT_EQ(18u, record.size());
        EXPECT_EQ(c.low, record[14]);
        EXPECT_EQ(c.high, record[15]);
    }
}

TEST_F(CnvLyf2dBcTest, ProtocolsOutsideTheTableDropTheObject)
{
    for (const char* keys : {"Protocol=13", "Protocol=16\nModel=14", "Protocol=16\nModel=-1", "Protocol=0",
                             "Protocol=9", "Protocol=18", "Protocol=65546", "Protocol=x"}) {
        SCOPED_TRACE(keys);
        ConverterState::Instance().objectSkipped = false;
        EXPECT_TRUE(Record(std::string(keys) + "\nData=ABC\nRect=0,0,100,100\n").empty());
        EXPECT_TRUE(Skipped());
        EXPECT_EQ(0, LastError());
    }
}

TEST_F(CnvLyf2dBcTest, OnlyTheIndexedSectionIsRead)
{
    CLyfFile layout = Open(
        "[Template]\nUnit=203\n2DBarcodeNum=2\n[2DBarcode1]\nProtocol=13\nData=1\n"
        "[2DBarcode2]\nProtocol=12\nData=22\nModel=0\nSize=16\n");
    EXPECT_EQ((Words{0xF734, 11, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0x32, 0x32, 0xF735}),
              Written([&](CTq3File& file) { CCnvLyf2dBc().WriteBarcode(layout, file, 1); }));
    EXPECT_FALSE(Skipped());
}

} // namespace
