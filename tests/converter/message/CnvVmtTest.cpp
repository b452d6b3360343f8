// Message files through the conversion frame of a first-family build: the whole
// template-data file of a small message file, one message's records in each
// language mode and at their limits, the selected word, where each message lands,
// and the reader's getters.
#include "MessageTestSupport.h"

#include "text/CnvChar.h"
#include "frame/ConversionFrame.h"
#include "core/ConverterState.h"
#include "message/VmtFile.h"

#include "converter/api/ConverterExports.h"

#include <algorithm>

namespace {

using namespace msgtest;

// The 128 bytes of the template header that come before the body; the message offsets used below
// start after them.
constexpr size_t kHeader = 128;
// The body is a count word and then ten records of 164 bytes each, so 2 + 10 * 164 = 1642. Each
// record is the selected word (2), the print length (2), 64 print words (128), the display length
// (2) and 15 display words (30).
constexpr size_t kBody = 1642;

// Calls ResetConverterState before and after each test, so every test sets the language mode and
// code page it needs through SetMode before it converts.
class CnvVmtTest : public ::testing::Test {
protected:
    void SetUp() override { ResetConverterState(); }
    void TearDown() override { ResetConverterState(); }

    // Writes into the shared CCnvChar::State(). The conversion's print and display codes, and how
    // an ANSI source is decoded, depend on these two values.
    static void SetMode(int32_t mode, uint16_t codePage)
    {
        CCnvChar::State().languageMode = mode;
        CCnvChar::State().systemCodePage = codePage;
    }

    // Converts the file `name` (written as given) into `name`.tq3 and keeps the
    // result in out_.
    int32_t Convert(const std::string& name, const Bytes& source)
    {
        WriteBytes(dir_.File(name), source);
        // The output name is the input name with ".tq3" added, so "ab.vmt" becomes "ab.vmt.tq3".
        const int32_t result = ConvertVmtToTq3(dir_.WideFile(name), dir_.WideFile(name + ".tq3"));
        out_ = ReadBytes(dir_.File(name + ".tq3"));
        return result;
    }

    // A UTF-16 message file for this build with the given sections after "Message".
    static Bytes MessageFile(const std::u16string& sections)
    {
        // PrinterID 4537 is this build's code. VmtBuildsTest shows that a file naming another
        // build's code is refused with error 11.
        return Utf16File(u"[Message]\r\nPrinterID=4537\r\n" + sections);
    }

    TempFolder dir_{"cnvmsg-"};
    // Keeps LC_ALL at en_US.UTF-8 for as long as the fixture lives.
    const ScopedEnv locale_{"LC_ALL", "en_US.UTF-8"};
    Bytes out_;
};

TEST_F(CnvVmtTest, WholeFileOfOneSelectedMessage)
{
    SetMode(CCnvChar::Latin, 1252);
    ASSERT_EQ(1, Convert("ab.vmt", Ascii("[Message]\r\nPrinterID=4537\r\n"
                                         "[MsgData1]\r\nSelected=1\r\nPrintMsg=AB\r\nDispMsg=AB\r\n")));
    EXPECT_EQ(kCnvErrNone, ConverterState::Instance().lastError);

    // The lengths count bytes, not characters: two codes give 4. The 124 zero bytes fill the print
    // area up to 64 words, and the 26 zero bytes fill the display area up to 15 words.
    const Bytes firstMessage = Concat({
        {0x01, 0x00}, // selected
        {0x04, 0x00},
        {0x41, 0x14, 0x42, 0x14}, // print length 4, codes 0x1441 0x1442
        Bytes(124, 0),            // 62 zero words
        {0x04, 0x00},
        {0x41, 0x00, 0x42, 0x00}, // display length 4, codes 0x41 0x42
        Bytes(26, 0),             // 13 zero words
    });
    // The count word 10, the one filled record, and nine empty records: 2 + 164 + 1476 = 1642.
    const Bytes body = Concat({{0x0A, 0x00}, firstMessage, Bytes(9 * 164, 0)});
    ASSERT_EQ(kBody, body.size());

    // The source file's time goes into header bytes 20 to 27, as two dwords with the low half
    // first.
    const uint64_t time = FileTimeOf(dir_.File("ab.vmt"));
    // Bytes 6-7 hold the type word 0x0900, 14-15 the checksum, 16-19 the body size and 32-47 the
    // title taken from the file name. The checksum is the byte sum of the body:
    // 10+1+4+65+20+66+20+4+65+66 = 321 = 0x0141.
    const Bytes header = Concat({
        {0x90, 0x80, 0x37, 0x45, 0x30, 0x00},
        {0x00, 0x09}, // marks, codes, type 0x900
        Bytes(6, 0),
        {0x41, 0x01},             // checksum 10+1+4+0x41+0x14+0x42+0x14+4+0x41+0x42
        {0x6A, 0x06, 0x00, 0x00}, // body size 1642
        Dword(static_cast<uint32_t>(time)),
        Dword(static_cast<uint32_t>(time >> 32)),
        Bytes(4, 0),
        {0x61, 0x62},
        Bytes(14, 0), // title "ab"
        Bytes(16, 0), // no database name
        Bytes(64, 0),
    });
    ASSERT_EQ(kHeader, header.size());
    EXPECT_EQ(Hex(Concat({header, body})), Hex(out_));
}

// One parameter of MessageRecordTest. `print` and `display` are the expected code words, which
// MessageRecord pads into a 164-byte record.
struct RecordCase {
    const char* name;
    int32_t mode;
    uint16_t codePage;
    std::u16string section; // the keys of MsgData1
    uint16_t selected;
    Words print;
    Words display;
};

// Makes gtest print a failing parameter by its name.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

// "ABCDEFGHIJ" repeated to `count` characters, and its codes counted from `base`.
std::u16string Letters(size_t count)
{
    std::u16string text;
    for (size_t i = 0; i < count; ++i) text += static_cast<char16_t>(u'A' + i % 10);
    return text;
}

// With base 0x1441 these are the Latin print codes of "ABCDEFGHIJ" as Letters repeats them.
Words LetterCodes(size_t count, uint16_t base)
{
    Words codes;
    for (size_t i = 0; i < count; ++i) codes.push_back(static_cast<uint16_t>(base + i % 10));
    return codes;
}

// In the Latin mode an ASCII unit prints as 0x1400 plus its value ('A' is 0x1441) and displays as
// its own value. Text beyond 64 print or 15 display words is cut off. Eight voiced kana need 16
// display codes, so only the first code of the eighth one fits. A missing Selected gives 0, while
// 2, -1 and "yes" all give 1.
const RecordCase kRecordCases[] = {
    {"LatinAB",
     CCnvChar::Latin,
     1252,
     u"Selected=1\r\nPrintMsg=AB\r\nDispMsg=AB\r\n",
     1,
     {0x1441, 0x1442},
     {0x41, 0x42}},
    {"PrintTextCutAt64", CCnvChar::Latin, 1252, u"PrintMsg=" + Letters(70) + u"\r\n", 0, LetterCodes(64, 0x1441), {}},
    {"DisplayTextCutAt15",
     CCnvChar::Latin,
     1252,
     u"DispMsg=ABCDEFGHIJKLMNOPQRST\r\n",
     0,
     {},
     {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F}},
    {"LatinSpecialCharacters",
     CCnvChar::Latin,
     1252,
     u"PrintMsg=\u00E9\"\u20AC\tx\r\nDispMsg=\u00FC\"\u20AC\\x\r\n",
     0,
     {0x1B29, 0x1422, 0x1A20, 0x1B7F, 0x1478},
     {0x8D, 0x02, 0x20, 0x10, 0x78}},
    {"SurrogatePairIsTwoUnits",
     CCnvChar::Latin,
     1252,
     u"PrintMsg=A\U0001F600\r\nDispMsg=A\U0001F600\r\n",
     0,
     {0x1441, 0x143F, 0x143F},
     {0x41, 0x20, 0x20}},
    {"JapaneseVoicedKatakanaKeepTheFirstCodeOfTheEighth",
     CCnvChar::Japanese,
     932,
     u"Selected=1\r\nPrintMsg=\u30AC\u30AE\r\nDispMsg=\u30AC\u30AE\u30B0\u30B2\u30B4\u30B6\u30B8\u30BA\r\n",
     1,
     {0x252C, 0x252E},
     {0xB6, 0xDE, 0xB7, 0xDE, 0xB8, 0xDE, 0xB9, 0xDE, 0xBA, 0xDE, 0xBB, 0xDE, 0xBC, 0xDE, 0xBD}},
    {"JapaneseOneCodeCharactersCountOnce",
     CCnvChar::Japanese,
     932,
     u"DispMsg=\u30A2\u30D1\u5E74\uFF11\r\n",
     0,
     {},
     {0xB1, 0xCA, 0xDF, 0xA0, 0x31}},
    {"ChineseDisplayIsBlank",
     CCnvChar::Chinese,
     936,
     u"PrintMsg=\u4E2DA\r\nDispMsg=\u4E2DA\r\n",
     0,
     {0xD6D0, 0x1041},
     {0x20, 0x20}},
    {"MissingTexts", CCnvChar::Latin, 1252, u"Selected=1\r\n", 1, {}, {}},
    {"EmptyTexts", CCnvChar::Latin, 1252, u"PrintMsg=\r\nDispMsg=\r\n", 0, {}, {}},
    {"SelectedZero", CCnvChar::Latin, 1252, u"Selected=0\r\n", 0, {}, {}},
    {"SelectedTwo", CCnvChar::Latin, 1252, u"Selected=2\r\n", 1, {}, {}},
    {"SelectedNegative", CCnvChar::Latin, 1252, u"Selected=-1\r\n", 1, {}, {}},
    {"SelectedNotANumber", CCnvChar::Latin, 1252, u"Selected=yes\r\n", 1, {}, {}},
};

// Combines the fixture with a RecordCase parameter; each case goes into section MsgData1 only.
class MessageRecordTest : public CnvVmtTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(MessageRecordTest, FirstMessageRecords)
{
    const RecordCase& c = GetParam();
    SetMode(c.mode, c.codePage);
    ASSERT_EQ(1, Convert("one.vmt", MessageFile(u"[MsgData1]\r\n" + c.section)));
    ASSERT_EQ(kHeader + kBody, out_.size());
    // The body starts with the count word 10, whatever the sections hold.
    EXPECT_EQ(Hex(Word(10)), Hex(Slice(out_, kHeader, 2)));
    // MessageOffset(1) is 130: the header and then the count word.
    EXPECT_EQ(Hex(MessageRecord(c.selected, c.print, c.display)), Hex(Slice(out_, MessageOffset(1), 164)));
    // The other nine messages are empty.
    EXPECT_EQ(Hex(Bytes(9 * 164, 0)), Hex(Slice(out_, MessageOffset(2), 9 * 164)));
}

// The test names come from RecordCase::name, so every name must be unique and usable as a gtest
// identifier.
INSTANTIATE_TEST_SUITE_P(Cases, MessageRecordTest, ::testing::ValuesIn(kRecordCases),
                         [](const ::testing::TestParamInfo<RecordCase>& info) { return info.param.name; });

// MsgData0 and MsgData11 fall outside 1 to 10 and leave no trace, and MsgData10 fills the last
// slot.
TEST_F(CnvVmtTest, EachMessageLandsInItsPlace)
{
    SetMode(CCnvChar::Latin, 1252);
    // Sections out of order, and two that are not among the ten.
    ASSERT_EQ(1, Convert("places.vmt", MessageFile(u"[MsgData10]\r\nSelected=1\r\nPrintMsg=Z\r\nDispMsg=Z\r\n"
                                                   u"[MsgData0]\r\nSelected=1\r\nPrintMsg=0\r\n"
                                                   u"[MsgData3]\r\nPrintMsg=C\r\n"
                                                   u"[MsgData11]\r\nSelected=1\r\nDispMsg=E\r\n"
                                                   u"[msgdata7]\r\nDispMsg=G\r\n")));
    ASSERT_EQ(kHeader + kBody, out_.size());
    // Bytes 16 to 19 of the header give the body size.
    EXPECT_EQ(kBody, DwordAt(out_, 16));
    EXPECT_EQ(0x0900, WordAt(out_, 6));
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        // A message with no section has selected 0 and both lengths 0.
        Bytes expected = MessageRecord(0, {}, {});
        if (n == 3)
            expected = MessageRecord(0, {0x1443}, {});
        else if (n == 7)
            expected = MessageRecord(0, {}, {0x47}); // section names compare without case
        else if (n == 10)
            expected = MessageRecord(1, {0x145A}, {0x5A});
        EXPECT_EQ(Hex(expected), Hex(Slice(out_, MessageOffset(n), 164)));
    }
}

TEST_F(CnvVmtTest, FileWithoutMessagesStillHoldsTenEmptyOnes)
{
    SetMode(CCnvChar::Latin, 1252);
    ASSERT_EQ(1, Convert("empty.vmt", Ascii("[Message]\r\nPrinterID=4537\r\n")));
    ASSERT_EQ(kHeader + kBody, out_.size());
    EXPECT_EQ(Hex(Concat({{0x0A, 0x00}, Bytes(10 * 164, 0)})), Hex(Slice(out_, kHeader, kBody)));
    // The checksum sits at header offset 14. The count word 0x0A is the only nonzero body byte, so
    // the sum is 0x000A.
    EXPECT_EQ(0x000A, WordAt(out_, 14)); // the checksum: only the count word is not 0
}

// A source that is not UTF-16 is decoded in systemCodePage: 0xFC and 0xDF are read as 1252
// characters before they are turned into print and display codes.
TEST_F(CnvVmtTest, AnsiSourceReadsInTheSystemsCodePage)
{
    SetMode(CCnvChar::Latin, 1252);
    // "Grüße" in code page 1252.
    ASSERT_EQ(1, Convert("ansi.vmt", Concat({Ascii("[Message]\r\nPrinterID=4537\r\n[MsgData2]\r\nPrintMsg=Gr"),
                                             {0xFC, 0xDF},
                                             Ascii("e\r\nDispMsg=Gr"),
                                             {0xFC, 0xDF},
                                             Ascii("e\r\n")})));
    EXPECT_EQ(Hex(MessageRecord(0, {0x1447, 0x1472, 0x1B3C, 0x1A7F, 0x1465}, {0x47, 0x72, 0x8D, 0xEF, 0x65})),
              Hex(Slice(out_, MessageOffset(2), 164)));
}

// Uses CVmtFile directly, without converting. GetMessageString reads from [Message], and
// GetObjectInt and GetObjectString read from the section that SetMessageIndex chose.
TEST_F(CnvVmtTest, ReaderGetters)
{
    WriteBytes(dir_.File("r.vmt"), Ascii("[Message]\r\nPrinterID=4537\r\nTitle=Shop\r\n"
                                         "[MsgData4]\r\nSelected=12abc\r\nPrintMsg= \"quoted\" \r\n"
                                         "[MsgData-2]\r\nSelected=5\r\n"));
    CVmtFile vmt(dir_.WideFile("r.vmt"));
    EXPECT_EQ(u"4537", vmt.GetPrinterId());
    EXPECT_EQ(u"Shop", vmt.GetMessageString(u"Title"));
    EXPECT_EQ(u"", vmt.GetMessageString(u"Missing"));
    // Before any SetMessageIndex the index is 0.
    EXPECT_EQ(0, vmt.GetMessageIndex());

    struct IntCase {
        int32_t index;
        const char16_t* key;
        int32_t value;
    };
    // A key whose value does not start with a number reads -1, and a missing key or section reads
    // 0. This is consistent with the Selected results in kRecordCases.
    const IntCase ints[] = {
        {4, u"Selected", 12},                       // what follows the number is ignored
        {4, u"Missing", 0},   {4, u"PrintMsg", -1}, // not a number
        {-2, u"Selected", 5}, {5, u"Selected", 0},  // no such section
    };
    for (const IntCase& c : ints) {
        vmt.SetMessageIndex(c.index);
        EXPECT_EQ(c.value, vmt.GetObjectInt(c.key)) << c.index;
    }
    vmt.SetMessageIndex(4);
    // The spaces around the value and its quotes are removed.
    EXPECT_EQ(u"quoted", vmt.GetObjectString(u"PrintMsg"));
    EXPECT_EQ(u"MsgData10", CVmtFile::SectionName(10));
    // A negative index gives "MsgData-2", so SetMessageIndex(-2) reaches the [MsgData-2] section.
    EXPECT_EQ(u"MsgData-2", CVmtFile::SectionName(-2));
}

} // namespace
