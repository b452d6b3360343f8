// The CSV conversion through the conversion frame: the whole template-data file of a
// small database, the body bytes in each language mode and for the special units,
// the trailer's padding, the line and field limits, and the failures.
#include "Bytes.h"
#include "FileTimes.h"
#include "Files.h"
#include "MessageCatcher.h"
#include "ScopedEnv.h"
#include "TempFolder.h"
#include "Utf16.h"

#include "frame/ConversionFrame.h"
#include "core/ConverterState.h"

#include "converter/api/ConverterExports.h"

#include <algorithm>
#include <optional>

namespace {

using namespace cnvtest;

constexpr size_t kHeader = 128;
constexpr size_t kFixed = 18; // code page, lines, fields, time, index size

class CnvCsvTest : public ::testing::Test {
protected:
    // The sink goes in after the reset, which would take it out again.
    void SetUp() override
    {
        ResetConverterState();
        messages_.emplace();
    }
    void TearDown() override
    {
        messages_.reset();
        ResetConverterState();
    }

    // Converts `source` (written as given) into out.tq3; returns the result and
    // leaves the file in out_.
    int32_t Convert(const std::string& sourceName, const Bytes& source)
    {
        WriteBytes(dir_.File(sourceName), source);
        before_ = LocalFileTimeNow();
        const int32_t result = ConvertCsvToTq3(dir_.WideFile(sourceName), dir_.WideFile("out.tq3"));
        after_ = LocalFileTimeNow();
        out_ = ReadBytes(dir_.File("out.tq3"));
        return result;
    }

    // The time the body carries, once it is checked to be the conversion's.
    Bytes CheckedTime()
    {
        EXPECT_GE(out_.size(), kHeader + 14);
        if (out_.size() < kHeader + 14) return Bytes(8, 0);
        const uint64_t time = QwordAt(out_, kHeader + 6);
        EXPECT_EQ(0u, time % 10000000u);
        EXPECT_LE(before_, time);
        EXPECT_GE(after_, time);
        return Bytes(out_.begin() + kHeader + 6, out_.begin() + kHeader + 14);
    }

    uint64_t SourceTime(const std::string& name) const { return FileTimeOf(dir_.File(name)); }

    TempFolder dir_{"cnvcsv-"};
    const ScopedEnv locale_{"LC_ALL", "en_US.UTF-8"};
    std::optional<MessageCatcher> messages_;
    Bytes out_;
    uint64_t before_ = 0;
    uint64_t after_ = 0;
};

TEST_F(CnvCsvTest, WholeFileOfASmallDatabase)
{
    ASSERT_EQ(1, Convert("db.csv", Ascii("a,b\n1,2\n")));
    EXPECT_EQ(kCnvErrNone, ConverterState::Instance().lastError);

    Bytes body = Concat({
        {0xE4, 0x04, 0x02, 0x00, 0x02, 0x00}, // code page 1252, 2 lines, 2 fields
        CheckedTime(),
        {0x10, 0x00, 0x00, 0x00}, // index size 16
        {0x61, 0x09, 0x00, 0x00, 0x00, 0x00, 0x0E, 0xF7},
        {0x31, 0x09, 0x05, 0x00, 0x00, 0x00, 0x0E, 0xF7},
        {0x61, 0x09, 0x62, 0x0E, 0xF7},
        {0x31, 0x09, 0x32, 0x0E, 0xF7},
        {0x02, 0x00, 0x64, 0x00, 0x62, 0x00}, // title "db"
    });
    const uint64_t sourceTime = SourceTime("db.csv");
    Bytes header(kHeader, 0);
    const Bytes start = {0x90, 0x80, 0x37, 0x45, 0x30, 0x00, 0x00, 0x02};
    std::copy(start.begin(), start.end(), header.begin());
    const Bytes sum = Word(ByteSum(body, 0));
    std::copy(sum.begin(), sum.end(), header.begin() + 14);
    const Bytes size = Dword(50);
    std::copy(size.begin(), size.end(), header.begin() + 16);
    const Bytes time =
        Concat({Dword(static_cast<uint32_t>(sourceTime)), Dword(static_cast<uint32_t>(sourceTime >> 32))});
    std::copy(time.begin(), time.end(), header.begin() + 20);
    header[32] = 0x64;
    header[33] = 0x62;
    ASSERT_EQ(50u, body.size());
    EXPECT_EQ(Hex(Concat({header, body})), Hex(out_));
}

struct BodyCase {
    const char* name;
    const char* locale; // LC_ALL
    int32_t language;   // the QueryInfo type 6 argument
    Bytes source;       // the file t.csv
    Bytes counts;       // code page, N', F'
    Bytes index;
    Bytes records;
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

Bytes Utf16(const std::u16string& text) { return Utf16File(text); }

const BodyCase kBodyCases[] = {
    {"AnsiTabStaysInTheFieldAsByte09",
     "en_US.UTF-8",
     '0',
     Ascii("a\tb,c\n"),
     {0xE4, 0x04, 1, 0, 2, 0},
     {0x61, 0x09, 0x62, 0x09, 0, 0, 0, 0, 0x0E, 0xF7},
     {0x61, 0x09, 0x62, 0x09, 0x63, 0x0E, 0xF7}},
    {"UnicodeTabSeparatesFields",
     "en_US.UTF-8",
     '0',
     Utf16(u"a\tb\n1\t2\n"),
     {0xE4, 0x04, 2, 0, 2, 0},
     {0x61, 0x09, 0, 0, 0, 0, 0x0E, 0xF7, 0x31, 0x09, 5, 0, 0, 0, 0x0E, 0xF7},
     {0x61, 0x09, 0x62, 0x0E, 0xF7, 0x31, 0x09, 0x32, 0x0E, 0xF7}},
    {"KeyEndsBeforeTheLineFeedOfAQuotedField",
     "en_US.UTF-8",
     '0',
     Ascii("\"k1\r\nk2\",v\nz,w\n"),
     {0xE4, 0x04, 2, 0, 2, 0},
     {0x6B, 0x31, 0x09, 0, 0, 0, 0, 0x0E, 0xF7, 0x7A, 0x09, 9, 0, 0, 0, 0x0E, 0xF7},
     {0x6B, 0x31, 0x0A, 0x6B, 0x32, 0x09, 0x76, 0x0E, 0xF7, 0x7A, 0x09, 0x77, 0x0E, 0xF7}},
    {"FirstCarriageReturnOfAFieldBecomesALineFeed",
     "en_US.UTF-8",
     '0',
     Ascii("a\rb\rc,d\rx\n"),
     {0xE4, 0x04, 1, 0, 2, 0},
     {0x61, 0x09, 0, 0, 0, 0, 0x0E, 0xF7},
     {0x61, 0x0A, 0x62, 0x0D, 0x63, 0x09, 0x64, 0x0A, 0x78, 0x0E, 0xF7}},
    {"SpecialUnitsAreSingleBytes",
     "en_US.UTF-8",
     '0',
     Utf16(u"\x000e\xfff7x,y\n"),
     {0xE4, 0x04, 1, 0, 2, 0},
     {0x0E, 0xF7, 0x78, 0x09, 0, 0, 0, 0, 0x0E, 0xF7},
     {0x0E, 0xF7, 0x78, 0x09, 0x79, 0x0E, 0xF7}},
    {"Latin1252FromAnAnsiSource",
     "en_US.UTF-8",
     '0',
     Bytes{0xE9, 0x2C, 0x80, 0x0A},
     {0xE4, 0x04, 1, 0, 2, 0},
     {0xE9, 0x09, 0, 0, 0, 0, 0x0E, 0xF7},
     {0xE9, 0x09, 0x80, 0x0E, 0xF7}},
    {"LatinModeLacksKana",
     "en_US.UTF-8",
     '0',
     Utf16(u"\u3042,b\n"),
     {0xE4, 0x04, 1, 0, 2, 0},
     {0x3F, 0x09, 0, 0, 0, 0, 0x0E, 0xF7},
     {0x3F, 0x09, 0x62, 0x0E, 0xF7}},
    {"Latin1250",
     "pl_PL.UTF-8",
     '0',
     Utf16(u"\u0142,b\n"),
     {0xE2, 0x04, 1, 0, 2, 0},
     {0xB3, 0x09, 0, 0, 0, 0, 0x0E, 0xF7},
     {0xB3, 0x09, 0x62, 0x0E, 0xF7}},
    {"JapaneseFromAnAnsiSource",
     "ja_JP.UTF-8",
     '1',
     Bytes{0x82, 0xA0, 0x2C, 0xB1, 0x0A},
     {0xA4, 0x03, 1, 0, 2, 0},
     {0x82, 0xA0, 0x09, 0, 0, 0, 0, 0x0E, 0xF7},
     {0x82, 0xA0, 0x09, 0xB1, 0x0E, 0xF7}},
    {"ChineseTwoAndFourByteCharacters",
     "zh_CN.UTF-8",
     '2',
     Utf16(u"\u4e2d,\u3400\nb,c\n"),
     {0xA8, 0x03, 2, 0, 2, 0},
     {0xD6, 0xD0, 0x09, 0, 0, 0, 0, 0x0E, 0xF7, 0x62, 0x09, 9, 0, 0, 0, 0x0E, 0xF7},
     {0xD6, 0xD0, 0x09, 0x81, 0x39, 0xEE, 0x39, 0x0E, 0xF7, 0x62, 0x09, 0x63, 0x0E, 0xF7}},
    {"EmptyKey",
     "en_US.UTF-8",
     '0',
     Ascii(",v\n"),
     {0xE4, 0x04, 1, 0, 2, 0},
     {0x09, 0, 0, 0, 0, 0x0E, 0xF7},
     {0x09, 0x76, 0x0E, 0xF7}},
};

class CnvCsvBodyTest : public CnvCsvTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(CnvCsvBodyTest, WritesIndexAndRecordsAsPrinterBytes)
{
    const BodyCase& c = GetParam();
    const ScopedEnv locale("LC_ALL", c.locale);
    ASSERT_EQ(1, QueryInfo(6, c.language, 0));
    ASSERT_EQ(1, Convert("t.csv", c.source));

    const Bytes expected = Concat({c.counts,
                                   CheckedTime(),
                                   Dword(static_cast<uint32_t>(c.index.size())),
                                   c.index,
                                   c.records,
                                   {0x01, 0x00, 0x74, 0x00}});
    ASSERT_GE(out_.size(), kHeader + expected.size());
    EXPECT_EQ(Hex(expected), Hex(Bytes(out_.begin() + kHeader, out_.begin() + kHeader + expected.size())));
    // Only the padding of the trailer may follow.
    EXPECT_LE(out_.size() - kHeader - expected.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, CnvCsvBodyTest, ::testing::ValuesIn(kBodyCases),
                         [](const ::testing::TestParamInfo<BodyCase>& info) { return info.param.name; });

TEST_F(CnvCsvTest, TrailerPadsByTheLengthAfterTheTitle)
{
    // 146 bytes of header and fixed fields, an index entry of 8, a record of v + 4
    // and the trailer of 4: the length after the title is 162 + v.
    struct Case {
        size_t v;
        Bytes tail;    // the file's last bytes
        size_t length; // the file's length
    };
    const Case cases[] = {
        {350, {0x01, 0x00, 0x74, 0x00, 0x00, 0x00}, 514}, // 512: a 0 word
        {351, {0x01, 0x00, 0x74, 0x00, 0x00}, 514},       // 513: one 0 byte
        {352, {0x0E, 0xF7, 0x01, 0x00, 0x74, 0x00}, 514}, // 514: nothing
        {606, {0x01, 0x00, 0x74, 0x00, 0x00, 0x00}, 770}, // 768: a 0 word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        ASSERT_EQ(1, Convert("t.csv", Ascii("k," + std::string(c.v, 'v') + "\n")));
        ASSERT_EQ(c.length, out_.size());
        EXPECT_EQ(Hex(c.tail), Hex(Bytes(out_.end() - static_cast<std::ptrdiff_t>(c.tail.size()), out_.end())));
        EXPECT_EQ(c.length - kHeader, DwordAt(out_, 16));
    }
}

TEST_F(CnvCsvTest, AtMost65000LinesReachTheBody)
{
    std::string text;
    for (int i = 0; i < 65001; ++i) text += "L" + std::to_string(i) + ",x\n";
    ASSERT_EQ(1, Convert("t.csv", Ascii(text)));
    EXPECT_EQ(Hex({0xE8, 0xFD, 0x02, 0x00}), Hex(Bytes(out_.begin() + kHeader + 2, out_.begin() + kHeader + 6)));

    uint64_t indexSize = 0;
    uint64_t recordsSize = 0;
    for (int i = 0; i < 65000; ++i) {
        const size_t key = 1 + std::to_string(i).size();
        indexSize += key + 7;
        recordsSize += key + 4;
    }
    EXPECT_EQ(indexSize, DwordAt(out_, kHeader + 14));
    // The last index entry points at the last record, which is line 64999's.
    const size_t lastEntry = kHeader + kFixed + static_cast<size_t>(indexSize) - 13;
    EXPECT_EQ(Hex(Concat({Ascii("L64999"), {0x09}})),
              Hex(Bytes(out_.begin() + lastEntry, out_.begin() + lastEntry + 7)));
    EXPECT_EQ(recordsSize - 10, DwordAt(out_, lastEntry + 7));
    const size_t records = kHeader + kFixed + static_cast<size_t>(indexSize);
    const size_t lastRecord = records + static_cast<size_t>(recordsSize) - 10;
    EXPECT_EQ(Hex(Concat({Ascii("L64999"), {0x09, 0x78, 0x0E, 0xF7}, {0x01, 0x00, 0x74, 0x00}})),
              Hex(Bytes(out_.begin() + lastRecord, out_.begin() + lastRecord + 14)));
}

TEST_F(CnvCsvTest, AtMost100FieldsOfALineReachTheRecord)
{
    std::string text;
    std::string record;
    for (const char* prefix : {"f", "g"}) {
        for (int j = 0; j < 120; ++j) text += (j ? "," : "") + std::string(prefix) + std::to_string(j);
        text += "\n";
    }
    for (int j = 0; j < 100; ++j) record += (j ? "\t" : "") + std::string("g") + std::to_string(j);
    ASSERT_EQ(1, Convert("t.csv", Ascii(text)));
    EXPECT_EQ(Hex({0x02, 0x00, 0x64, 0x00}), Hex(Bytes(out_.begin() + kHeader + 2, out_.begin() + kHeader + 6)));

    // The second record is the last one: g0 .. g99, then the trailer (and padding).
    const Bytes tail = Concat({{0x0E, 0xF7}, Ascii(record), {0x0E, 0xF7, 0x01, 0x00, 0x74, 0x00}});
    const auto at = std::search(out_.begin(), out_.end(), tail.begin(), tail.end());
    ASSERT_NE(out_.end(), at);
    EXPECT_LE(out_.end() - (at + static_cast<std::ptrdiff_t>(tail.size())), 2);
    const Bytes beyond = Ascii("f100");
    EXPECT_EQ(out_.end(), std::search(out_.begin(), out_.end(), beyond.begin(), beyond.end()));
}

TEST_F(CnvCsvTest, CodePageIsTheSystemsAtConversionTime)
{
    // QueryInfo stored 1252 earlier; the body takes the code page of the moment.
    ASSERT_EQ(1, QueryInfo(6, '0', 0));
    const ScopedEnv polish("LC_ALL", "pl_PL.UTF-8");
    ASSERT_EQ(1, Convert("t.csv", Ascii("a,b\n")));
    EXPECT_EQ(Hex({0xE2, 0x04}), Hex(Bytes(out_.begin() + kHeader, out_.begin() + kHeader + 2)));
}

TEST_F(CnvCsvTest, UnreadableDatabaseStillGivesACompleteEmptyFile)
{
    // Too short to read, and a quotation mark left open (which would swallow the
    // records after it): both are written as a database that cannot be read.
    for (const Bytes& source :
         {Ascii("ab"), Bytes{}, Bytes{0xFF, 0xFE}, Ascii("a,b\n1,\"x\n2,3\n4,5\n"), Ascii("\"open,ended\n")}) {
        SCOPED_TRACE(Hex(source));
        EXPECT_EQ(0, Convert("t.csv", source));
        EXPECT_EQ(kCnvErrCsvRead, ConverterState::Instance().lastError);

        const Bytes body = Concat({{0xE4, 0x04, 0, 0, 0, 0}, CheckedTime(), {0, 0, 0, 0}, {0x01, 0x00, 0x74, 0x00}});
        ASSERT_EQ(kHeader + body.size(), out_.size());
        EXPECT_EQ(Hex(body), Hex(Bytes(out_.begin() + kHeader, out_.end())));
        EXPECT_EQ(Hex(Concat({{0x90, 0x80, 0x37, 0x45, 0x30, 0x00, 0x00, 0x02}})),
                  Hex(Bytes(out_.begin(), out_.begin() + 8)));
        EXPECT_EQ(Hex(Word(ByteSum(body, 0))), Hex(Bytes(out_.begin() + 14, out_.begin() + 16)));
        EXPECT_EQ(22u, DwordAt(out_, 16));
        EXPECT_EQ(0x74, out_[32]);
    }
}

TEST_F(CnvCsvTest, RecordsThatDoNotFitTheFirstLineFailWithSix)
{
    // A record with more or fewer fields than the first line would be stored under
    // the wrong columns; so would one of a first line beyond the 100-field cap.
    std::string wide, wideShort;
    for (int j = 0; j < 120; ++j) wide += (j ? "," : "") + std::to_string(j);
    for (int j = 0; j < 119; ++j) wideShort += (j ? "," : "") + std::to_string(j);
    const struct {
        const char* what;
        Bytes source;
    } cases[] = {
        {"more", Ascii("a,b\n1,2,3\n")},
        {"fewer", Ascii("a,b,c\n1,2,3\n4\n")},
        {"fewer, quoted", Ascii("a,b\n\"1\"\n")},
        {"more in UTF-16", Utf16(u"a\tb\n1\t2\t3\n")},
        {"fewer than an uncapped first line", Ascii(wide + "\n" + wideShort + "\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(0, Convert("t.csv", c.source));
        EXPECT_EQ(kCnvErrOther, ConverterState::Instance().lastError);
    }
    // Lines that all fit still convert.
    EXPECT_EQ(1, Convert("t.csv", Ascii(wide + "\n" + wide + "\n")));
}

TEST_F(CnvCsvTest, MissingSourceFailsWithSixAndABlankHeader)
{
    const int32_t result = ConvertCsvToTq3(dir_.WideFile("none.csv"), dir_.WideFile("out.tq3"));
    EXPECT_EQ(0, result);
    EXPECT_EQ(kCnvErrOther, ConverterState::Instance().lastError);
    const Bytes out = ReadBytes(dir_.File("out.tq3"));
    ASSERT_GE(out.size(), kHeader);
    Bytes blank(kHeader, 0);
    const Bytes start = {0x90, 0x80, 0x37, 0x45, 0x30};
    std::copy(start.begin(), start.end(), blank.begin());
    EXPECT_EQ(Hex(blank), Hex(Bytes(out.begin(), out.begin() + kHeader)));
    ASSERT_FALSE(messages_->messages.empty());
    EXPECT_EQ(u"ファイル " + dir_.WideFile("none.csv") + u" が開けません", messages_->messages.front());
}

TEST_F(CnvCsvTest, BlankLinesAreNotCountedAsRecords)
{
    ASSERT_EQ(1, Convert("db.csv", Ascii("a,b\r\n\r\n1,2\r\n\r\n")));
    // Two lines of two fields, as if the blank lines were not there.
    EXPECT_EQ(Hex({0x02, 0x00, 0x02, 0x00}), Hex(Bytes(out_.begin() + kHeader + 2, out_.begin() + kHeader + 6)));
    const Bytes index = {'a', 0x09, 0, 0, 0, 0, 0x0E, 0xF7, '1', 0x09, 5, 0, 0, 0, 0x0E, 0xF7};
    EXPECT_EQ(index.size(), DwordAt(out_, kHeader + 14));
    const Bytes records = {'a', 0x09, 'b', 0x0E, 0xF7, '1', 0x09, '2', 0x0E, 0xF7};
    EXPECT_EQ(Hex(Concat({index, records})), Hex(Bytes(out_.begin() + kHeader + 18, out_.begin() + kHeader + 18 + 26)));
}

TEST_F(CnvCsvTest, HeaderNamesTheDatabaseOfATemplateSectionHoweverItIsWritten)
{
    // The section is read as a profile: its name in any letter case, after blanks,
    // behind a tab or a bare carriage return, in a UTF-16 or an 8-bit database.
    struct Case {
        const char* what;
        Bytes source;
        const char* database; // "" when the header names none
    };
    const Case cases[] = {
        {"no section", Ascii("a,b\r\n1,2\r\n"), ""},
        {"a bracket but no section", Ascii("a,b\r\n[1],2\r\n"), ""},
        {"section", Ascii("a,b\r\n1,2\r\n[Template]\r\nDatabaseFile=stock.csv\r\n"), "stock"},
        {"lower case after blanks", Ascii("a\r\n  [template]\r\nDatabaseFile=stock.csv\r\n"), "stock"},
        {"after a bare CR", Ascii("a,b\r[Template]\rDatabaseFile=stock.csv\r\n"), "stock"},
        {"UTF-16 behind a tab", Utf16File(u"a,b\r\n\t[Template]\r\nDatabaseFile=stock.csv,x\r\n"), "stock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(1, Convert("db.csv", c.source));
        ASSERT_GE(out_.size(), kHeader);
        Bytes name(16, 0);
        for (size_t i = 0; c.database[i] != '\0'; ++i) name[i] = static_cast<uint8_t>(c.database[i]);
        EXPECT_EQ(Hex(name), Hex(Bytes(out_.begin() + 48, out_.begin() + 64)));
    }
}

} // namespace
