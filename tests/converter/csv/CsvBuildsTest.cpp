// CSV databases through the model builds as the program uses them: the library
// loaded on its own, initialised, the database converted into a template-data file
// and that file packed into a transfer package; the wide form on a UTF-16 source;
// and the Cyrillic code page, which only the second family's builds write.
#include "Bytes.h"
#include "CaptureStderr.h"
#include "ConverterBuild.h"
#include "FileTimes.h"
#include "Files.h"
#include "PackageBytes.h"
#include "ScopedEnv.h"
#include "TempFolder.h"
#include "Utf16.h"

#include "converter/api/ConverterExports.h"

namespace {

using namespace cnvtest;

// One row per model build: its code, the name written into packages, the two codes written into
// the third and fourth bytes of a template file, and whether its text output uses code page 1251.
struct Build {
    const char* code;
    const char* modelName;
    uint8_t series;
    uint8_t model;
    bool cyrillic; // writes code page 1251 text when the system's code page is 1251
};

// Two builds, one from each family (series 0x37 and 0x36), so every test below runs once for each
// family, and the Cyrillic test sees both results.
const Build kBuilds[] = {
    {"4537", "HX-5170K", 0x37, 0x45, false},
    {"4336", "WN-614", 0x36, 0x43, true},
};

// Gives each case a readable name in failure messages, "qtrn" followed by the build code.
void PrintTo(const Build& b, std::ostream* os) { *os << "qtrn" << b.code; }

// Loads the parameter's build library when the fixture is constructed and resolves the exports
// that the tests call through function pointers.
class CsvBuildsTest : public ::testing::TestWithParam<Build> {
protected:
    void SetUp() override
    {
        // lib_ was constructed before SetUp ran, so a build that failed to load stops the test
        // here, and its loader error appears in the message.
        ASSERT_TRUE(lib_.Loaded()) << lib_.Error();
        initialize_ = lib_.Get<PfnInitialize>("Initialize");
        queryInfo_ = lib_.Get<PfnQueryInfo>("QueryInfo");
        csvToTq3_ = lib_.Get<PfnConvert>("CnvCsvToTq3");
        csvToTq3W_ = lib_.Get<PfnConvertW>("CnvCsvToTq3W");
        tq3ToRpk_ = lib_.Get<PfnConvert>("CnvTq3ToRpk");
        lastError_ = lib_.Get<PfnMvGetLastError>("MvGetLastError");
        // Any export that is missing stops the test before a null pointer could be called.
        ASSERT_TRUE(initialize_ && queryInfo_ && csvToTq3_ && csvToTq3W_ && tq3ToRpk_ && lastError_);
    }

    // Initialize and QueryInfo type 6 as the program calls them before converting.
    void Prepare(char language)
    {
        // Initialize must come before QueryInfo type 6. Its output on stderr goes to a file in the
        // temporary folder so that it stays out of the test log.
        CaptureStderr(dir_.File("stderr.txt"), [&] { ASSERT_EQ(1, initialize_(GetParam().code)); });
        // Type 6 sets the language mode ('0' gives mode 0) and records the system code page, and
        // the CSV conversion writes its text in that code page.
        ASSERT_EQ(1, queryInfo_(6, language, 0));
    }

    // The body of a converted file after its time, which is checked to lie within
    // the conversion and cut out.
    static Bytes BodyWithoutTime(const Bytes& tq3, uint64_t before, uint64_t after)
    {
        // The header is 128 bytes and the time is the eight bytes at body offsets 6 to 13, so a
        // file shorter than 142 bytes has no time to check. Returning an empty body then makes the
        // caller's comparison fail, where reading past the end could crash.
        EXPECT_GE(tq3.size(), 128u + 14u);
        if (tq3.size() < 128 + 14) return {};
        const uint64_t time = QwordAt(tq3, 128 + 6);
        EXPECT_LE(before, time);
        EXPECT_GE(after, time);
        Bytes body(tq3.begin() + 128, tq3.end());
        // Removes only the eight time bytes, so the result keeps the body's first six bytes and
        // everything after the time, and can be compared with fixed bytes.
        body.erase(body.begin() + 6, body.begin() + 14);
        return body;
    }

    // GetParam() is already usable during member initialisation in a parameterised test, so each
    // test gets the build named by its case.
    ConverterBuild lib_{GetParam().code};
    TempFolder dir_{"cnvcsv-"};
    PfnInitialize initialize_ = nullptr;
    PfnQueryInfo queryInfo_ = nullptr;
    PfnConvert csvToTq3_ = nullptr;
    PfnConvertW csvToTq3W_ = nullptr;
    PfnConvert tq3ToRpk_ = nullptr;
    PfnMvGetLastError lastError_ = nullptr;
};

TEST_P(CsvBuildsTest, DatabaseBecomesATemplateFileAndAPackage)
{
    const Build& b = GetParam();
    // The locale is fixed so that the code page recorded by QueryInfo type 6 does not depend on
    // the machine that runs the test.
    const ScopedEnv locale("LC_ALL", "en_US.UTF-8");
    Prepare('0');
    WriteBytes(dir_.File("items.csv"), Ascii("code,name\r\n1,Tea\r\n"));

    // before and after bracket the conversion, so the time written into the file must lie between
    // them.
    const uint64_t before = LocalFileTimeNow();
    ASSERT_EQ(1, csvToTq3_(dir_.File("items.csv").c_str(), dir_.File("items.tq3").c_str()));
    const uint64_t after = LocalFileTimeNow();
    // A conversion that succeeds leaves the last error at 0.
    EXPECT_EQ(0, lastError_());
    ASSERT_EQ(1, tq3ToRpk_(dir_.File("items.tq3").c_str(), dir_.File("items.rpk").c_str()));

    const Bytes tq3 = ReadBytes(dir_.File("items.tq3"));
    const Bytes body = Concat({
        {0xE4, 0x04, 0x02, 0x00, 0x02, 0x00},
        {0x13, 0x00, 0x00, 0x00},
        Ascii("code"),
        {0x09, 0x00, 0x00, 0x00, 0x00, 0x0E, 0xF7},
        Ascii("1"),
        {0x09, 0x0B, 0x00, 0x00, 0x00, 0x0E, 0xF7},
        Ascii("code\tname"),
        {0x0E, 0xF7},
        Ascii("1\tTea"),
        {0x0E, 0xF7},
        {0x05, 0x00, 0x69, 0x00, 0x74, 0x00, 0x65, 0x00, 0x6D, 0x00, 0x73, 0x00}, // "items"
        {0x00},                                                                   // to an even length
    });
    // The expected body below is 60 bytes, and 8 time bytes were cut from it, so the full body is
    // 68 bytes and the file is 128 + 68 = 196.
    ASSERT_EQ(196u, tq3.size());
    // The body ends with the source's stem "items" as a count of UTF-16 units followed by the
    // units. 59 bytes would be odd, so one zero byte pads it to 60.
    EXPECT_EQ(Hex(body), Hex(BodyWithoutTime(tq3, before, after)));
    // The eighth byte is 0x02 for a CSV conversion. The binary conversion in the builds test
    // writes 0x0B in that place.
    EXPECT_EQ(Hex({0x90, 0x80, b.series, b.model, 0x30, 0x00, 0x00, 0x02}), Hex(Bytes(tq3.begin(), tq3.begin() + 8)));
    // Bytes 14 and 15 of the header hold a two-byte value from ByteSum. The value is checked on
    // the file as written, time included, not on the cut body.
    EXPECT_EQ(Hex(Word(ByteSum(tq3, 128))), Hex(Bytes(tq3.begin() + 14, tq3.begin() + 16)));
    // The dword at offset 16 is the full body length, time included: 68 here.
    EXPECT_EQ(68u, DwordAt(tq3, 16));
    // Header bytes 32 to 47 hold the source's stem, "items", padded with zeros to sixteen bytes.
    EXPECT_EQ(Hex(Concat({Ascii("items"), Bytes(11, 0)})), Hex(Bytes(tq3.begin() + 32, tq3.begin() + 48)));

    // The package is PackageStart for the model, then LeadIn, then the template file's 128-byte
    // header, then the body length as a dword, then the body unchanged.
    const Bytes package = Concat({PackageStart(b.modelName), LeadIn(), Bytes(tq3.begin(), tq3.begin() + 128), Dword(68),
                                  Bytes(tq3.begin() + 128, tq3.end())});
    EXPECT_EQ(Hex(package), Hex(ReadBytes(dir_.File("items.rpk"))));
}

// The wide form reads a UTF-16 file and splits its fields at tabs as well as at commas.
TEST_P(CsvBuildsTest, WideFormSplitsAUnicodeSourceAtTabs)
{
    const ScopedEnv locale("LC_ALL", "en_US.UTF-8");
    Prepare('0');
    // The single line "k<tab>vé" gives one record with the fields "k" and "vé".
    WriteBytes(dir_.File("tabs.csv"), Utf16File(u"k\tv\u00e9\r\n"));

    const uint64_t before = LocalFileTimeNow();
    ASSERT_EQ(1, csvToTq3W_(dir_.WideFile("tabs.csv").c_str(), dir_.WideFile("tabs.tq3").c_str()));
    const uint64_t after = LocalFileTimeNow();
    // The body is 34 bytes and already even, so no pad byte follows "tabs". Under the en_US
    // locale, é appears as the single byte 0xE9.
    const Bytes body = Concat({
        {0xE4, 0x04, 0x01, 0x00, 0x02, 0x00},
        {0x08, 0x00, 0x00, 0x00},
        {0x6B, 0x09, 0x00, 0x00, 0x00, 0x00, 0x0E, 0xF7},
        {0x6B, 0x09, 0x76, 0xE9, 0x0E, 0xF7},
        {0x04, 0x00, 0x74, 0x00, 0x61, 0x00, 0x62, 0x00, 0x73, 0x00}, // "tabs"
    });
    EXPECT_EQ(Hex(body), Hex(BodyWithoutTime(ReadBytes(dir_.File("tabs.tq3")), before, after)));
}

// One source byte is converted to different bytes depending on the family: only the second family
// writes the 1251 letter.
TEST_P(CsvBuildsTest, CyrillicTextFollowsTheFamily)
{
    const Build& b = GetParam();
    const ScopedEnv locale("LC_ALL", "ru_RU.UTF-8");
    Prepare('0');
    // A bare line feed without a carriage return still ends the line.
    WriteBytes(dir_.File("ru.csv"), {0xC6, 0x2C, 0x41, 0x0A}); // Ж,A in code page 1251

    const uint64_t before = LocalFileTimeNow();
    ASSERT_EQ(1, csvToTq3_(dir_.File("ru.csv").c_str(), dir_.File("ru.tq3").c_str()));
    const uint64_t after = LocalFileTimeNow();
    // The first family cannot write the letter in its code page and writes '?' instead. The second
    // family keeps the byte 0xC6.
    const uint8_t letter = b.cyrillic ? 0xC6 : 0x3F; // the first family writes 1252: '?'
    // This body is 29 bytes without the time, so a zero byte pads it to 30.
    const Bytes body = Concat({
        {0xE3, 0x04, 0x01, 0x00, 0x02, 0x00},
        {0x08, 0x00, 0x00, 0x00},
        {letter, 0x09, 0x00, 0x00, 0x00, 0x00, 0x0E, 0xF7},
        {letter, 0x09, 0x41, 0x0E, 0xF7},
        {0x02, 0x00, 0x72, 0x00, 0x75, 0x00}, // "ru"
        {0x00},
    });
    EXPECT_EQ(Hex(body), Hex(BodyWithoutTime(ReadBytes(dir_.File("ru.tq3")), before, after)));
}

// A two-byte file gives the CSV reader no record, so the conversion returns 0 and sets last error
// 1.
TEST_P(CsvBuildsTest, UnreadableDatabaseReportsErrorOne)
{
    const ScopedEnv locale("LC_ALL", "en_US.UTF-8");
    Prepare('0');
    WriteBytes(dir_.File("tiny.csv"), Ascii("ab"));
    EXPECT_EQ(0, csvToTq3_(dir_.File("tiny.csv").c_str(), dir_.File("tiny.tq3").c_str()));
    EXPECT_EQ(1, lastError_());
    // The file is complete all the same: header, empty body and the trailer.
    const Bytes tq3 = ReadBytes(dir_.File("tiny.tq3"));
    // The output is written all the same: the 128-byte header and a body of 28 bytes, a length
    // that the dword at offset 16 repeats.
    ASSERT_EQ(128u + 28u, tq3.size());
    EXPECT_EQ(28u, DwordAt(tq3, 16));
}

// BuildCaseName() names each instantiated case, and the PrintTo above is used to print a case's
// value in failure messages.
INSTANTIATE_TEST_SUITE_P(Builds, CsvBuildsTest, ::testing::ValuesIn(kBuilds), BuildCaseName());

} // namespace
