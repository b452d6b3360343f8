// Reading and splitting a CSV database: logical lines, quoting, line feeds, tabs,
// the "[Template]" end mark, ragged lines, byte order and read failures.
#include "Bytes.h"
#include "FileTimes.h"
#include "Files.h"
#include "ScopedEnv.h"
#include "TempFolder.h"
#include "Utf16.h"

#include "core/ConverterError.h"
#include "core/ConverterState.h"
#include "csv/CsvFile.h"

#include "converter/api/ConverterExports.h"

namespace {

using namespace cnvtest;
using Lines = std::vector<std::vector<std::u16string>>;

// One splitting case: the UTF-16 text to read, whether a tab separates fields like a comma does,
// the records expected, and the field count that the reader takes from the first record.
struct SplitCase {
    const char* name;
    std::u16string text; // the UTF-16 text after its byte-order mark
    bool tabToComma;
    Lines lines;
    int32_t fieldCount; // F
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

// Rules the cases pin down. A line feed ends a record and a carriage return before it is dropped,
// while a lone carriage return stays in the field. Quotes protect commas and line breaks, and a
// carriage return and line feed inside quotes become a single line feed ("ab\r\ncd" gives
// "ab\ncd"). Text outside the quotes of a field is dropped. Empty lines give no record, but a line
// holding one blank does. A line with no comma that contains "[Template]" ends the data.
const SplitCase kSplitCases[] = {
    {"TwoLinesOfTwo", u"a,b\n1,2\n", false, {{u"a", u"b"}, {u"1", u"2"}}, 2},
    {"CarriageReturnLineFeedEndsALine", u"a,b\r\n1,2\r\n", false, {{u"a", u"b"}, {u"1", u"2"}}, 2},
    {"LoneCarriageReturnStaysInTheField", u"a\rb,c\n", false, {{u"a\rb", u"c"}}, 2},
    {"TrailingCommaGivesAnEmptyField", u"a,b,\n", false, {{u"a", u"b", u""}}, 3},
    {"TrailingCommaWithoutLineFeed", u"a,b,", false, {{u"a", u"b", u""}}, 3},
    {"LastLineWithoutLineFeed", u"a,b\n1,2", false, {{u"a", u"b"}, {u"1", u"2"}}, 2},
    {"QuotedCommaAndDoubledQuotes", u"\"x,\"\"y\"\"\",z\n", false, {{u"x,\"y\"", u"z"}}, 2},
    {"QuotedFieldAtTheEndOfTheLine", u"a,\"b c\"\n", false, {{u"a", u"b c"}}, 2},
    {"QuotedFieldSpansTwoPhysicalLines", u"\"ab\r\ncd\",e\nf,g\n", false, {{u"ab\ncd", u"e"}, {u"f", u"g"}}, 2},
    {"TextAroundQuotesIsDropped", u"ab\"cd\"ef,g\n", false, {{u"cd", u"g"}}, 2},
    {"EmptyQuotedField", u"\"\",x\n", false, {{u"", u"x"}}, 2},
    {"BlankLineHoldsNoRecord", u"a,b\n\n1,2\n", false, {{u"a", u"b"}, {u"1", u"2"}}, 2},
    {"TrailingBlankLinesHoldNoRecord", u"a,b\r\n1,2\r\n\r\n\n", false, {{u"a", u"b"}, {u"1", u"2"}}, 2},
    {"LeadingBlankLineLeavesTheFieldCountToTheFirstRecord", u"\n\r\na,b,c\n", false, {{u"a", u"b", u"c"}}, 3},
    {"BlankLineInsideAQuotedFieldStays", u"\"x\n\ny\",z\n\n", false, {{u"x\n\ny", u"z"}}, 2},
    {"LineOfABlankIsARecord", u"a,b\n \n", false, {{u"a", u"b"}, {u" "}}, 2},
    {"TabSeparatesInAUnicodeSource", u"a\tb\n1\t2\n", true, {{u"a", u"b"}, {u"1", u"2"}}, 2},
    {"TabStaysInAnAnsiSource", u"a\tb,c\n", false, {{u"a\tb", u"c"}}, 2},
    {"TemplateLineEndsTheDatabase", u"a,b\n[Template]\nc,d\n", false, {{u"a", u"b"}}, 2},
    {"TemplateAnywhereInALineWithoutComma", u"a,b\nx [Template] y\nc,d\n", false, {{u"a", u"b"}}, 2},
    {"TemplateInALineWithACommaIsData", u"a,[Template]\nc,d\n", false, {{u"a", u"[Template]"}, {u"c", u"d"}}, 2},
    {"TabCountsAsCommaForTheTemplateMark",
     u"a,b\n[Template]\tx\nc,d\n",
     true,
     {{u"a", u"b"}, {u"[Template]", u"x"}, {u"c", u"d"}},
     2},
    {"OtherUnitsPassUnchanged", u"\u00e9\u3042,\x000e\xfff7\n", false, {{u"\u00e9\u3042", u"\x000e\xfff7"}}, 2},
};

class CsvSplitTest : public ::testing::TestWithParam<SplitCase> {
protected:
    // Clears the shared last error and other converter state, so one case cannot see an error left
    // by the case before it.
    void SetUp() override { ResetConverterState(); }
    TempFolder dir_{"cnvcsv-"};
};

TEST_P(CsvSplitTest, GivesTheFieldsOfEachLine)
{
    const SplitCase& c = GetParam();
    WriteBytes(dir_.File("db.txt"), Utf16File(c.text));
    // The constructor reads and splits the whole file at once. Failures are reported through
    // ConverterState's lastError, not thrown.
    const CCsvFile csv(c.tabToComma, dir_.WideFile("db.txt"));

    EXPECT_EQ(kCnvErrNone, ConverterState::Instance().lastError);
    // The raw field count comes from the first record that is not blank. In the ragged case, a
    // later record with one field does not change it.
    EXPECT_EQ(c.fieldCount, csv.RawFieldCount());
    ASSERT_EQ(static_cast<int64_t>(c.lines.size()), csv.RawLineCount());
    for (size_t i = 0; i < c.lines.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "line " << i);
        std::vector<std::u16string> got;
        // Each line is read up to its own field count, so a case can expect records of different
        // lengths.
        for (int64_t j = 0; j < csv.FieldsOfLine(static_cast<int64_t>(i)); ++j)
            got.push_back(csv.Field(static_cast<int64_t>(i), j));
        EXPECT_EQ(c.lines[i], got);
    }
}

// Each case is named by its name field, which is why every name is a valid test-name identifier.
INSTANTIATE_TEST_SUITE_P(Cases, CsvSplitTest, ::testing::ValuesIn(kSplitCases),
                         [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

class CsvFileTest : public ::testing::Test {
protected:
    void SetUp() override { ResetConverterState(); }
    void TearDown() override { ResetConverterState(); }
    TempFolder dir_{"cnvcsv-"};
};

// An open quote at the end of the file fails the whole read: every record is discarded, and both
// counts are zero.
TEST_F(CsvFileTest, QuoteStillOpenAtTheEndFailsAndKeepsNoRecord)
{
    const std::u16string texts[] = {
        u"a,b\n1,\"x\n2,3\n4,5\n", // the open field would take in the records after it
        u"a,\"bc\nd",
        u"\"open\n",
        u"a,b\nab\"cd,e\n1,2\n", // a stray mark inside a field opens a quote too
        u"a,b\n1,\"x\"\"\n",     // a doubled mark does not close it
    };
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(platform::Utf16ToUtf8(text));
        // Cleared for each text, so every text must set the read error itself and cannot pass
        // because the one before it did.
        ConverterState::Instance().lastError = kCnvErrNone;
        WriteBytes(dir_.File("open.txt"), Utf16File(text));
        const CCsvFile csv(false, dir_.WideFile("open.txt"));
        EXPECT_EQ(kCnvErrCsvRead, ConverterState::Instance().lastError);
        EXPECT_EQ(0, csv.RawLineCount());
        EXPECT_EQ(0, csv.RawFieldCount());
    }
}

TEST_F(CsvFileTest, BigEndianTextReadsAsItsCharacters)
{
    // The second argument of Utf16File asks for big-endian order. The reader follows the
    // byte-order mark and gives back the same characters.
    WriteBytes(dir_.File("be.txt"), Utf16File(u"\u00c4b,\u3042\n1,2\n", true));
    const CCsvFile csv(true, dir_.WideFile("be.txt"));
    ASSERT_EQ(2, csv.RawLineCount());
    EXPECT_EQ(u"\u00c4b", csv.Field(0, 0));
    EXPECT_EQ(u"\u3042", csv.Field(0, 1));
    EXPECT_EQ(u"2", csv.Field(1, 1));
}

// A 100000-unit field that spans several pieces of the read still comes back as a single field.
TEST_F(CsvFileTest, LineLongerThanTheOldLineBufferStaysOneRecord)
{
    // Pieces of the reader and of the file buffer end inside this line.
    const std::u16string longField(100000, u'x');
    WriteBytes(dir_.File("long.txt"), Utf16File(u"k," + longField + u"\r\nm,n\r\n"));
    const CCsvFile csv(false, dir_.WideFile("long.txt"));
    ASSERT_EQ(2, csv.RawLineCount());
    EXPECT_EQ(longField, csv.Field(0, 1));
    EXPECT_EQ(u"m", csv.Field(1, 0));
}

TEST_F(CsvFileTest, CarriageReturnLineFeedAcrossPiecesOfTheReadEndsTheLine)
{
    // The file is read in pieces of 128 Ki units: the line ends of the first line
    // fall on every position around the first boundary, in both byte orders.
    constexpr size_t kPieceUnits = 128 * 1024;
    for (const bool bigEndian : {false, true}) {
        for (size_t filler = kPieceUnits - 6; filler <= kPieceUnits + 1; ++filler) {
            SCOPED_TRACE(::testing::Message() << "filler " << filler << (bigEndian ? " big-endian" : ""));
            const std::u16string longField(filler, u'x');
            // The second line's quoted carriage return and line feed check that the quote state
            // also survives a boundary that falls in the line before it.
            WriteBytes(dir_.File("piece.txt"), Utf16File(u"k," + longField + u"\r\nm,\"a\r\nb\",c\r\n", bigEndian));
            const CCsvFile csv(false, dir_.WideFile("piece.txt"));
            ASSERT_EQ(2, csv.RawLineCount());
            EXPECT_EQ(longField, csv.Field(0, 1));
            EXPECT_EQ(u"m", csv.Field(1, 0));
            EXPECT_EQ(u"a\nb", csv.Field(1, 1));
            EXPECT_EQ(u"c", csv.Field(1, 2));
        }
    }
}

// A short record reads empty strings up to the file's field count, a long record keeps its extra
// fields, and neither shifts the record after it.
TEST_F(CsvFileTest, RaggedLinesKeepTheirOwnFields)
{
    WriteBytes(dir_.File("ragged.txt"), Utf16File(u"a,b,c\n1\n2,3,4,5\nx,y,z\n"));
    const CCsvFile csv(false, dir_.WideFile("ragged.txt"));
    ASSERT_EQ(4, csv.RawLineCount());
    EXPECT_EQ(3, csv.GetFieldCount());
    EXPECT_EQ(u"1", csv.Field(1, 0));
    EXPECT_EQ(u"", csv.Field(1, 1));
    EXPECT_EQ(u"", csv.Field(1, 2));
    EXPECT_EQ(u"4", csv.Field(2, 2));
    EXPECT_EQ(u"5", csv.Field(2, 3));
    EXPECT_EQ(u"x", csv.Field(3, 0)); // not shifted by the line before
    EXPECT_EQ(u"z", csv.Field(3, 2));
}

// The raw counts report what was read (120 fields, 65001 lines). GetFieldCount and GetLineCount
// cap these at 100 and 65000 for the body.
TEST_F(CsvFileTest, CountsAreCappedForTheBodyButEveryLineIsRead)
{
    std::u16string text;
    // The header is 120 one-letter fields that cycle through A to Z, joined by commas.
    for (int j = 0; j < 120; ++j) text += (j ? u"," : u"") + std::u16string(1, static_cast<char16_t>(u'A' + j % 26));
    text += u"\n";
    const int lines = 65001;
    for (int i = 1; i < lines; ++i) text += u"r\n";
    WriteBytes(dir_.File("big.txt"), Utf16File(text));
    const CCsvFile csv(false, dir_.WideFile("big.txt"));

    EXPECT_EQ(120, csv.RawFieldCount());
    EXPECT_EQ(100, csv.GetFieldCount());
    EXPECT_EQ(lines, csv.RawLineCount());
    EXPECT_EQ(65000, csv.GetLineCount());
}

// A byte left over after the last whole UTF-16 unit is ignored, and it is not reported as an
// error.
TEST_F(CsvFileTest, OddTrailingByteIsNoCharacter)
{
    Bytes bytes = Utf16File(u"a,b\n");
    bytes.push_back(0x41);
    WriteBytes(dir_.File("odd.txt"), bytes);
    const CCsvFile csv(false, dir_.WideFile("odd.txt"));
    ASSERT_EQ(1, csv.RawLineCount());
    EXPECT_EQ(u"b", csv.Field(0, 1));
    EXPECT_EQ(kCnvErrNone, ConverterState::Instance().lastError);
}

TEST_F(CsvFileTest, TextThatCannotBeOpenedSetsLastErrorOne)
{
    // Three paths that cannot be read as a file: an empty path, a file that does not exist, and
    // the temporary folder itself.
    for (const std::u16string& path : {std::u16string(), dir_.WideFile("missing.txt"), dir_.WideFile("")}) {
        SCOPED_TRACE(platform::Utf16ToUtf8(path));
        ConverterState::Instance().lastError = kCnvErrNone;
        const CCsvFile csv(false, path);
        EXPECT_EQ(kCnvErrCsvRead, ConverterState::Instance().lastError);
        EXPECT_EQ(0, csv.GetLineCount());
        EXPECT_EQ(0, csv.GetFieldCount());
    }
}

// Field throws for a line index beyond the last record and for a negative field index. It does not
// return an empty string.
TEST_F(CsvFileTest, FieldOfALineThatDoesNotExistIsRefused)
{
    WriteBytes(dir_.File("one.txt"), Utf16File(u"a,b\n"));
    const CCsvFile csv(false, dir_.WideFile("one.txt"));
    EXPECT_THROW(csv.Field(1, 0), InvalidArgumentError);
    EXPECT_THROW(csv.Field(0, -1), InvalidArgumentError);
}

TEST_F(CsvFileTest, ConversionTimeIsLocalWholeSeconds)
{
    // In a POSIX TZ string the offset's sign is inverted, so "XST-9" is nine hours east of UTC
    // with no daylight saving.
    const ScopedEnv tz("TZ", "XST-9"); // nine hours east, no daylight saving
    const uint64_t before = LocalFileTimeNow();
    const uint64_t got = CCsvFile::GetConversionTime();
    const uint64_t after = LocalFileTimeNow();
    // File times count 10,000,000 units per second, so whole seconds leave no remainder.
    EXPECT_EQ(0u, got % 10000000u);
    EXPECT_LE(before, got);
    EXPECT_GE(after, got);
    // Nine hours ahead of UTC: more than eight hours beyond the UTC clock.
    EXPECT_GT(got, UtcFileTimeNow() + 8ULL * 3600 * 10000000ULL);
}

} // namespace
