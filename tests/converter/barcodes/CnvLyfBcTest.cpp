// 1D barcode records of a first-family 203 dpi build: the whole record, the
// symbology table, the length ranges and what a refused barcode leaves, the option
// bits, the bar height and the data words (escapes, code-page bytes, Num fields).
#include "BarcodeTestSupport.h"

#include "barcodes/CnvLyfBc.h"

#include <string>

namespace {

using namespace bctest;

class CnvLyfBcTest : public BarcodeFixture {
protected:
    Words Record(const std::string& keys, int unit = 203)
    {
        CLyfFile layout = Open(Layout1d(keys, unit));
        return Written([&](CTq3File& file) { CCnvLyfBc().WriteBarcode(layout, file, 0); });
    }
    // The attribute dword of a record.
    static uint32_t Attributes(const Words& record)
    {
        return record.size() < 3 ? 0 : uint32_t{record[1]} | uint32_t{record[2]} << 16;
    }
};

TEST_F(CnvLyfBcTest, RecordPacksEveryOptionAndTheDataLength)
{
    // code 0, width code 3 (Width 12), 3 words, ratio 2, UnderChar, no check digit,
    // 5 columns, Margin, model 3, EqualLengthBar; BearerBar reaches no bit:
    // 0x60 + 0x600 + 0x20000 + 0x40000 + 0x500000 + 0x2000000 + 0xC000000 + 0x80000000.
    const Words record = Record(
        "Rect=10,20,300,120\nProtocol=0\nData=123\nWidth=12\nRatio=2\nUnderChar=1\n"
        "CheckDigit=0\nExpColumn=5\nMargin=1\nModel=3\nEqualLengthBar=1\nBearerBar=1\n");
    EXPECT_EQ((Words{0xF709, 0x0660, 0x8E56, 100, 0xF70B, 0x31, 0x32, 0x33, 0xF70A}), record);
    EXPECT_FALSE(Skipped());
    EXPECT_EQ(0, LastError());
}

TEST_F(CnvLyfBcTest, KeysLeftOutGiveTheDefaults)
{
    // Protocol 0, width code 2, one word, 4 columns: 0x40 + 0x200 + 0x400000.
    EXPECT_EQ((Words{0xF709, 0x0240, 0x0040, 50, 0xF70B, 0x41, 0xF70A}), Record("Rect=0,0,80,50\nData=A\n"));
}

struct ProtocolCase {
    const char* keys;
    int code; // -1: dropped
};

class Barcode1dProtocolTest : public CnvLyfBcTest, public testing::WithParamInterface<ProtocolCase> {};

TEST_P(Barcode1dProtocolTest, ProtocolIsReadAsHexadecimal)
{
    const Words record = Record(std::string(GetParam().keys) + "\nRect=0,0,10,10\nData=ABC\n");
    if (GetParam().code < 0) {
        EXPECT_TRUE(record.empty());
        EXPECT_TRUE(Skipped());
        EXPECT_EQ(0, LastError());
        return;
    }
    ASSERT_EQ(9u, record.size());
    EXPECT_EQ(static_cast<uint32_t>(GetParam().code), Attributes(record) & 0x1F);
    EXPECT_EQ(0xF70Au, record.back());
    EXPECT_FALSE(Skipped());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Barcode1dProtocolTest,
    testing::Values(ProtocolCase{"Protocol=0", 0}, ProtocolCase{"Protocol=1", 1}, ProtocolCase{"Protocol=2", 4},
                    ProtocolCase{"Protocol=3", 5}, ProtocolCase{"Protocol=4", 2}, ProtocolCase{"Protocol=5", 3},
                    ProtocolCase{"Protocol=6", 6}, ProtocolCase{"Protocol=7", 8}, ProtocolCase{"Protocol=8", 7},
                    ProtocolCase{"Protocol=8\nRemoveParentheses=1", 9},
                    ProtocolCase{"Protocol=8\nRemoveParentheses=-3", 9}, ProtocolCase{"Protocol=9", 12},
                    ProtocolCase{"Protocol=12", 10}, ProtocolCase{"Protocol=16", 24}, ProtocolCase{"Protocol=10", -1},
                    ProtocolCase{"Protocol=A", -1}, ProtocolCase{"Protocol=11", -1}, ProtocolCase{"Protocol=13", -1},
                    ProtocolCase{"Protocol=18", -1}, ProtocolCase{"Protocol=zz", -1}));

struct LengthCase {
    int protocol;
    int checkDigit;
    size_t length;
    bool accepted;
};

class Barcode1dLengthTest : public CnvLyfBcTest, public testing::WithParamInterface<LengthCase> {};

TEST_P(Barcode1dLengthTest, DataLengthIsCheckedAgainstTheSymbology)
{
    const LengthCase& c = GetParam();
    const std::string data(c.length, '7');
    const Words record = Record("Rect=0,0,10,10\nProtocol=" + std::to_string(c.protocol) +
                                "\nCheckDigit=" + std::to_string(c.checkDigit) + "\nData=" + data + "\n");
    ASSERT_GE(record.size(), 5 + c.length);
    const Words dataWords(record.begin() + 5, record.begin() + 5 + static_cast<std::ptrdiff_t>(c.length));
    EXPECT_EQ(Words(c.length, 0x37), dataWords);
    if (c.accepted) {
        EXPECT_EQ(6 + c.length, record.size());
        EXPECT_EQ(c.length, (Attributes(record) >> 9) & 0x7F);
        EXPECT_EQ(0xF70Au, record.back());
        EXPECT_EQ(0, LastError());
        EXPECT_FALSE(Skipped());
    } else {
        // The partial record stays: length 0 in the attributes, no end tag.
        EXPECT_EQ(5 + c.length, record.size());
        EXPECT_EQ(0u, (Attributes(record) >> 9) & 0x7F);
        EXPECT_EQ(17, LastError());
        EXPECT_TRUE(Skipped());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Barcode1dLengthTest,
    testing::Values(LengthCase{0, 1, 49, true}, LengthCase{0, 1, 50, false}, LengthCase{0, 0, 50, true},
                    LengthCase{0, 0, 51, false}, LengthCase{1, 1, 63, true}, LengthCase{1, 1, 64, false},
                    LengthCase{1, 0, 64, true}, LengthCase{1, 0, 65, false}, LengthCase{6, 0, 2, false},
                    LengthCase{6, 0, 3, true}, LengthCase{6, 1, 63, true}, LengthCase{6, 1, 64, false},
                    LengthCase{6, 0, 64, true}, LengthCase{2, 1, 64, true}, LengthCase{2, 0, 65, false},
                    LengthCase{9, 0, 1, true}, LengthCase{0, 0, 0, false}, LengthCase{6, 0, 0, false}));

TEST_F(CnvLyfBcTest, RefusedRecordIsWrittenUpToItsData)
{
    // Code 6 needs three words; width code 2 and 4 columns: 0x46 + 0x400000.
    EXPECT_EQ((Words{0xF709, 0x0046, 0x0040, 10, 0xF70B, 0x31, 0x32}), Record("Rect=0,0,10,10\nProtocol=6\nData=12\n"));
    EXPECT_EQ(17, LastError());
    EXPECT_TRUE(Skipped());
}

struct OptionCase {
    const char* keys;
    int shift;
    uint32_t mask;
    uint32_t expected;
};

class Barcode1dOptionTest : public CnvLyfBcTest, public testing::WithParamInterface<OptionCase> {};

TEST_P(Barcode1dOptionTest, OptionLandsInItsBits)
{
    const Words record = Record(std::string(GetParam().keys) + "\nRect=0,0,10,10\nData=12\n");
    ASSERT_EQ(8u, record.size());
    EXPECT_EQ(GetParam().expected, (Attributes(record) >> GetParam().shift) & GetParam().mask);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Barcode1dOptionTest,
    testing::Values(OptionCase{"Width=12", 5, 0xF, 3}, OptionCase{"Width=16", 5, 0xF, 4},
                    OptionCase{"Width=8", 5, 0xF, 2}, OptionCase{"Width=6", 5, 0xF, 2}, OptionCase{"Ratio=1", 16, 3, 1},
                    OptionCase{"Ratio=2", 16, 3, 2}, OptionCase{"Ratio=3", 16, 3, 0}, OptionCase{"Ratio=-1", 16, 3, 0},
                    OptionCase{"UnderChar=7", 18, 1, 1}, OptionCase{"UnderChar=0", 18, 1, 0},
                    OptionCase{"CheckDigit=-2", 19, 1, 1}, OptionCase{"ExpColumn=1", 20, 0x1F, 4},
                    OptionCase{"ExpColumn=2", 20, 0x1F, 2}, OptionCase{"ExpColumn=20", 20, 0x1F, 20},
                    OptionCase{"ExpColumn=21", 20, 0x1F, 4}, OptionCase{"Margin=1", 25, 1, 1},
                    OptionCase{"Model=1", 26, 0xF, 1}, OptionCase{"Model=6", 26, 0xF, 6},
                    OptionCase{"Model=7", 26, 0xF, 0}, OptionCase{"Model=-1", 26, 0xF, 0},
                    OptionCase{"BearerBar=1", 30, 1, 0}, OptionCase{"EqualLengthBar=2", 31, 1, 1}));

struct HeightCase {
    const char* keys;
    uint16_t height;
};

class Barcode1dHeightTest : public CnvLyfBcTest, public testing::WithParamInterface<HeightCase> {};

// The print area is 0,0 to 2000,1500 (layout units of 1/203 inch: dots).
TEST_P(Barcode1dHeightTest, BarHeightIsTheClippedRectangleAcrossTheBars)
{
    const Words record = Record(std::string(GetParam().keys) + "\nData=1\n");
    ASSERT_EQ(7u, record.size());
    EXPECT_EQ(GetParam().height, record[3]);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Barcode1dHeightTest,
    testing::Values(HeightCase{"Rect=10,20,300,120", 100}, HeightCase{"Rect=10,20,300,120\nRotate=180", 100},
                    HeightCase{"Rect=10,20,300,120\nRotate=90", 290}, HeightCase{"Rect=10,20,300,120\nRotate=270", 290},
                    HeightCase{"Rect=10,-50,300,100", 100}, HeightCase{"Rect=1900,20,2300,120\nRotate=90", 100},
                    HeightCase{"Rect=2100,20,2300,120", 0}, HeightCase{"Rect=0,0,100,1164", 1164},
                    HeightCase{"Rect=0,0,100,1165", 1164}, HeightCase{"Rect=0,100,100,1300", 1164},
                    HeightCase{"Rect=0,0,1200,100\nRotate=90", 1164}));

TEST_F(CnvLyfBcTest, TurnedLayoutMeasuresTheTurnedRectangle)
{
    // 10,20,110,320 in a layout 400 across becomes 20,290,320,390, and Rotate 0 reads
    // 270: the width across the bars, 300, is measured (the height would be 100).
    CLyfFile layout = Open(
        "[Template]\nUnit=203\nOrientation=1\nSize=400,1000\nBarcodeNum=1\n"
        "[Barcode1]\nRect=10,20,110,320\nData=1\n");
    const Words record = Written([&](CTq3File& file) { CCnvLyfBc().WriteBarcode(layout, file, 0); });
    ASSERT_EQ(7u, record.size());
    EXPECT_EQ(300u, record[3]);
}

TEST_F(CnvLyfBcTest, BarHeightIsInDotsOfTheLayoutUnit)
{
    // 1/406 inch: 200 units are 100 dots at 203 dpi.
    const Words record = Record("Rect=0,0,100,200\nData=1\n", 406);
    ASSERT_EQ(7u, record.size());
    EXPECT_EQ(100u, record[3]);
}

struct DataCase {
    const char* data; // UTF-8
    Words words;
};

class Barcode1dDataTest : public CnvLyfBcTest, public testing::WithParamInterface<DataCase> {};

TEST_P(Barcode1dDataTest, DataBecomesEscapeCodesAndBarcodeBytes)
{
    const Words record = Record("Rect=0,0,10,10\nProtocol=9\nData=" + std::string(GetParam().data) + "\n");
    ASSERT_GE(record.size(), 6u);
    EXPECT_EQ(GetParam().words, Words(record.begin() + 5, record.end() - 1));
    EXPECT_EQ(GetParam().words.size(), (Attributes(record) >> 9) & 0x7F);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Barcode1dDataTest,
    testing::Values(
        DataCase{"\\\\1\\,2", {0x195C, 0x31, 0x192C, 0x32}}, DataCase{"\\A", {0x000A}},
        DataCase{"\\0\\9\\V\\W", {0x0000, 0x0009, 0x001F, 0x007F}},
        DataCase{"\\a\\b\\c\\d", {0x0086, 0x0081, 0x0080, 0x0084}},
        // no entry: the character after the backslash stands for itself
        DataCase{"\\X\\e\\v1", {0x58, 0x65, 0x76, 0x31}},
        // nor has a character above U+007F, whatever its low byte ('0', 'R' here)
        DataCase{"\\‰\\Œ", {0x89, 0x8C}},
        // a backslash that ends the data stands for nothing
        DataCase{"AB\\", {0x41, 0x42}},
        // code-page bytes through the barcode byte table, not printer codes
        DataCase{"é€~", {0xE9, 0x80, 0x7E}},
        // the first Num field's third part, marked; the "1" is its printer code
        DataCase{"123{{Num,1,1,456,x}}",
                 {0x31, 0x32, 0x33, 0xF760, 0x06F1, 0x1000, 0xF762, 0x1431, 0xF763, 0x34, 0x35, 0x36, 0xF761}},
        // an empty third part still closes its field
        DataCase{"12{{Num,1,1,,x}}34",
                 {0x31, 0x32, 0xF760, 0x06F1, 0x1000, 0xF762, 0x1431, 0xF763, 0xF761, 0x33, 0x34}},
        // an escape that spans the field's start: the marks follow it
        DataCase{"\\{{Num,1,1,56,x}}", {0x0005, 0xF760, 0x06F1, 0x1000, 0xF762, 0x1431, 0xF763, 0x36, 0xF761}}));

TEST_F(CnvLyfBcTest, MultiByteCharactersGiveOneWordPerByte)
{
    SetMode(CCnvChar::Japanese, 932);
    // A, half-width katakana a (B1), a kanji (8A BF) and a backslash pair.
    Words record = Record("Rect=0,0,10,10\nProtocol=9\nData=Aｱ漢\\\\\n");
    EXPECT_EQ((Words{0xF709, 0x0A4C, 0x0040, 10, 0xF70B, 0x41, 0xB1, 0x8A, 0xBF, 0x195C, 0xF70A}), record);

    // After a backslash, too: "あ" (U+3042) is no "\B".
    record = Record("Rect=0,0,10,10\nProtocol=9\nData=\\あ\n");
    EXPECT_EQ((Words{0x82, 0xA0}), Words(record.begin() + 5, record.end() - 1));

    SetMode(CCnvChar::Chinese, 936);
    record = Record("Rect=0,0,10,10\nProtocol=9\nData=中\n");
    EXPECT_EQ((Words{0xF709, 0x044C, 0x0040, 10, 0xF70B, 0xD6, 0xD0, 0xF70A}), record);
}

TEST_F(CnvLyfBcTest, DroppedBarcodeLeavesEarlierErrorsAlone)
{
    ConverterState::Instance().lastError = 8;
    EXPECT_TRUE(Record("Protocol=10\nData=1\n").empty());
    EXPECT_EQ(8, LastError());
    EXPECT_TRUE(Skipped());
}

TEST_F(CnvLyfBcTest, OnlyTheIndexedSectionIsRead)
{
    CLyfFile layout = Open(
        "[Template]\nUnit=203\nBarcodeNum=2\n[Barcode1]\nRect=0,0,10,10\nData=1\n"
        "[Barcode2]\nRect=0,0,10,30\nProtocol=1\nData=22\n");
    const Words record = Written([&](CTq3File& file) { CCnvLyfBc().WriteBarcode(layout, file, 1); });
    EXPECT_EQ((Words{0xF709, 0x0441, 0x0040, 30, 0xF70B, 0x32, 0x32, 0xF70A}), record);
}

} // namespace
