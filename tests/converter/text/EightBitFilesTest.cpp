// 8-bit text files through a loaded build, as the program converts them: a CSV
// database, a layout and a message file, each written in UTF-8 (with and without
// the byte-order mark), in Shift_JIS under a Japanese system and in code page 1252
// under a German one, give the characters the user wrote.
#include "BmpFile.h"
#include "Bytes.h"
#include "CaptureStderr.h"
#include "ConverterBuild.h"
#include "FileTimes.h"
#include "Files.h"
#include "PaperRecords.h"
#include "ScopedEnv.h"
#include "SystemImageFolder.h"
#include "TempFolder.h"
#include "Utf16.h"

#include "converter/api/ConverterExports.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace {

using namespace cnvtest;

const Bytes kMark = {0xEF, 0xBB, 0xBF};

// The ways of writing one text that are tried, each under the system it is written on.
struct Encoding {
    const char* name;
    const char* locale;
    bool mark; // the UTF-8 byte-order mark first
    bool ansi; // the text in the locale's code page instead of UTF-8
};

const Encoding kJapanese[] = {
    {"UTF-8 with the mark, Japanese system", "ja_JP.UTF-8", true, false},
    {"UTF-8, Japanese system", "ja_JP.UTF-8", false, false},
    {"Shift_JIS, Japanese system", "ja_JP.UTF-8", false, true},
};

const Encoding kLatin[] = {
    {"UTF-8 with the mark, German system", "de_DE.UTF-8", true, false},
    {"UTF-8, German system", "de_DE.UTF-8", false, false},
    {"1252, German system", "de_DE.UTF-8", false, true},
};

// The file's bytes: `utf8` as written, or `ansi` (the same text in the code page).
Bytes FileBytes(const Encoding& e, const std::string& utf8, const Bytes& ansi)
{
    if (e.ansi) return ansi;
    return Concat({e.mark ? kMark : Bytes{}, Ascii(utf8)});
}

class EightBitFilesTest : public TempFolderTest {
protected:
    EightBitFilesTest() : TempFolderTest("cnv8bit-") {}

    void SetUp() override
    {
        TempFolderTest::SetUp();
        ASSERT_TRUE(build_.Load("4537")) << build_.Error();
        initialize_ = build_.Require<PfnInitialize>("Initialize");
        queryInfo_ = build_.Require<PfnQueryInfo>("QueryInfo");
        csvToTq3_ = build_.Require<PfnConvert>("CnvCsvToTq3");
        lyfToTq3_ = build_.Require<PfnConvert>("CnvLyfToTq3");
        vmtToTq3_ = build_.Require<PfnConvert>("CnvVmtToTq3");
        lastError_ = build_.Require<PfnMvGetLastError>("MvGetLastError");
        ASSERT_TRUE(initialize_ && queryInfo_ && csvToTq3_ && lyfToTq3_ && vmtToTq3_ && lastError_);
    }

    // Initialize and QueryInfo type 6 as the program calls them before converting;
    // the system's code page is the one of the locale in force.
    void Prepare(char language)
    {
        CaptureStderr(File("stderr.txt"), [&] { ASSERT_EQ(1, initialize_("4537")); });
        ASSERT_EQ(1, queryInfo_(6, language, 0));
    }

    // Converts `source` (a file of the folder) into `<source>.tq3` and reads that.
    Bytes Convert(PfnConvert convert, const std::string& source)
    {
        const std::string tq3 = File(source + ".tq3");
        std::string log;
        int32_t result = 0;
        log = CaptureStderr(File("stderr.txt"), [&] { result = convert(File(source).c_str(), tq3.c_str()); });
        EXPECT_EQ(1, result) << source << ": " << log;
        EXPECT_EQ(kCnvErrNone, lastError_()) << source;
        return TryReadBytes(tq3).value_or(Bytes{});
    }

    ConverterBuild build_;
    PfnInitialize initialize_ = nullptr;
    PfnQueryInfo queryInfo_ = nullptr;
    PfnConvert csvToTq3_ = nullptr;
    PfnConvert lyfToTq3_ = nullptr;
    PfnConvert vmtToTq3_ = nullptr;
    PfnMvGetLastError lastError_ = nullptr;
};

// A database "code,name" with one record "1,<value>": the body after the header with
// its conversion time left out. The value is 4 bytes in the text code page.
Bytes CsvBody(uint16_t codePage, const Bytes& value)
{
    return Concat({
        Word(codePage),
        {0x02, 0x00, 0x02, 0x00},
        {0x13, 0x00, 0x00, 0x00},
        Ascii("code"),
        {0x09, 0x00, 0x00, 0x00, 0x00, 0x0E, 0xF7},
        Ascii("1"),
        {0x09, 0x0B, 0x00, 0x00, 0x00, 0x0E, 0xF7},
        Ascii("code\tname"),
        {0x0E, 0xF7},
        Ascii("1\t"),
        value,
        {0x0E, 0xF7},
        {0x05, 0x00, 0x69, 0x00, 0x74, 0x00, 0x65, 0x00, 0x6D, 0x00, 0x73, 0x00}, // "items"
    });
}

Bytes WithoutConversionTime(const Bytes& tq3)
{
    if (tq3.size() < 128 + 14) return tq3;
    Bytes body(tq3.begin() + 128, tq3.end());
    body.erase(body.begin() + 6, body.begin() + 14);
    return body;
}

TEST_F(EightBitFilesTest, CsvDatabaseKeepsItsCharacters)
{
    struct Text {
        const Encoding* encodings;
        size_t count;
        char language;
        std::string utf8;
        Bytes ansi;
        Bytes value; // the record's value in the text code page
    };
    const Text texts[] = {
        {kJapanese,
         std::size(kJapanese),
         '1',
         "code,name\r\n1,\xE6\xBC\xA2\xE5\xAD\x97\r\n",
         Concat({Ascii("code,name\r\n1,"), {0x8A, 0xBF, 0x8E, 0x9A}, Ascii("\r\n")}),
         {0x8A, 0xBF, 0x8E, 0x9A}},
        {kLatin,
         std::size(kLatin),
         '0',
         "code,name\r\n1,Caf\xC3\xA9\r\n",
         Concat({Ascii("code,name\r\n1,Caf"), {0xE9}, Ascii("\r\n")}),
         {'C', 'a', 'f', 0xE9}},
    };
    for (const Text& t : texts) {
        for (size_t i = 0; i < t.count; ++i) {
            const Encoding& e = t.encodings[i];
            SCOPED_TRACE(e.name);
            const ScopedEnv locale("LC_ALL", e.locale);
            Prepare(t.language);
            const uint16_t codePage = t.language == '1' ? 932 : 1252;
            WriteBytes(File("items.csv"), FileBytes(e, t.utf8, t.ansi));
            const Bytes tq3 = Convert(csvToTq3_, "items.csv");
            EXPECT_EQ(Hex(CsvBody(codePage, t.value)), Hex(WithoutConversionTime(tq3)));
        }
    }
}

TEST_F(EightBitFilesTest, JapaneseCsvInUtf8AndShiftJisGivesTheSameTemplate)
{
    const ScopedEnv locale("LC_ALL", "ja_JP.UTF-8");
    Prepare('1');
    // "コード,品名 / A-1,緑茶「特上」" with a half-width katakana "ｶﾅ" field.
    const std::string utf8 =
        "\xE3\x82\xB3\xE3\x83\xBC\xE3\x83\x89,\xE5\x93\x81\xE5\x90\x8D,kana\r\n"
        "A-1,\xE7\xB7\x91\xE8\x8C\xB6\xE3\x80\x8C\xE7\x89\xB9\xE4\xB8\x8A\xE3\x80\x8D,"
        "\xEF\xBD\xB6\xEF\xBE\x85\r\n";
    const Bytes sjis = Concat({{0x83, 0x52, 0x81, 0x5B, 0x83, 0x68},
                               Ascii(","),
                               {0x95, 0x69, 0x96, 0xBC},
                               Ascii(",kana\r\nA-1,"),
                               {0x97, 0xCE, 0x92, 0x83, 0x81, 0x75, 0x93, 0xC1, 0x8F, 0xE3, 0x81, 0x76},
                               Ascii(","),
                               {0xB6, 0xC5},
                               Ascii("\r\n")});
    ASSERT_TRUE(platform::CreateFolders(File("utf8")) && platform::CreateFolders(File("sjis")));
    WriteBytes(File("utf8/goods.csv"), Ascii(utf8));
    WriteBytes(File("sjis/goods.csv"), sjis);
    const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    for (const char* path : {"utf8/goods.csv", "sjis/goods.csv"})
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, File(path).c_str(), times, 0)) << path;

    const Bytes fromUtf8 = Convert(csvToTq3_, "utf8/goods.csv");
    const Bytes fromSjis = Convert(csvToTq3_, "sjis/goods.csv");
    ASSERT_GT(fromSjis.size(), 128u + 14u);
    // Byte for byte but the conversion time and the body's checksum, which covers it.
    for (const Bytes* tq3 : {&fromUtf8, &fromSjis}) EXPECT_EQ(ByteSum(*tq3, 128), WordAt(*tq3, 14));
    EXPECT_EQ(Hex(Slice(fromSjis, 0, 14)), Hex(Slice(fromUtf8, 0, 14)));
    EXPECT_EQ(Hex(Slice(fromSjis, 16, 112)), Hex(Slice(fromUtf8, 16, 112)));
    EXPECT_EQ(Hex(WithoutConversionTime(fromSjis)), Hex(WithoutConversionTime(fromUtf8)));
    // The record holds the Shift_JIS bytes of 緑茶.
    const Bytes tea = {0x97, 0xCE, 0x92, 0x83};
    EXPECT_NE(std::search(fromUtf8.begin(), fromUtf8.end(), tea.begin(), tea.end()), fromUtf8.end());
}

// The display codes of a layout's title: the body starts with the sizes of the
// objects, format, images and title sections, the code page and a 0 word, then the
// objects and the format; the title follows.
Words LayoutTitle(const Bytes& tq3)
{
    if (tq3.size() < 128 + 20) return {};
    const size_t objects = DwordAt(tq3, 128), format = DwordAt(tq3, 132), title = DwordAt(tq3, 140);
    return AsWords(Slice(tq3, 128 + 20 + objects + format, title));
}

TEST_F(EightBitFilesTest, LayoutKeepsItsCharacters)
{
    const SystemImageFolder system(File("system"));
    const Paper paper{.id = 5, .offset = 0, .width = 576, .top = 20, .bottom = 40, .tag = 3};
    ASSERT_NO_FATAL_FAILURE(system.AddDriverFile("TQt4537a.bin", ModelFile({paper}, "", 0x00)));
    WriteBytes(File("logo.bmp"), BlackBmp(16, 8));
    const std::string head = "[Template]\r\nPrinterID=4537\r\nPaperID=5\r\nUnit=203\r\nSize=576,0\r\nTitle=";
    const std::string tail = "\r\nImageNum=1\r\n[Image1]\r\nRect=10,10,26,18\r\nImageFile=logo.bmp\r\n";

    struct Text {
        const Encoding* encodings;
        size_t count;
        char language;
        std::string utf8; // the title
        Bytes ansi;
        Words display;
    };
    const Text texts[] = {
        // ガ年: the katakana as its two display codes, 年 as its own.
        {kJapanese,
         std::size(kJapanese),
         '1',
         "\xE3\x82\xAC\xE5\xB9\xB4",
         {0x83, 0x4B, 0x94, 0x4E},
         {0xB6, 0xDE, 0xA0}},
        {kLatin, std::size(kLatin), '0', "Caf\xC3\xA9", {'C', 'a', 'f', 0xE9}, {'C', 'a', 'f', 0x84}},
    };
    for (const Text& t : texts) {
        for (size_t i = 0; i < t.count; ++i) {
            const Encoding& e = t.encodings[i];
            SCOPED_TRACE(e.name);
            const ScopedEnv locale("LC_ALL", e.locale);
            Prepare(t.language);
            const std::string name = "label" + std::to_string(&t - texts) + std::to_string(i) + ".lyf";
            WriteBytes(File(name), FileBytes(e, head + t.utf8 + tail, Concat({Ascii(head), t.ansi, Ascii(tail)})));
            EXPECT_EQ(t.display, LayoutTitle(Convert(lyfToTq3_, name)));
        }
    }
}

TEST_F(EightBitFilesTest, MessageFileKeepsItsCharacters)
{
    const std::string head = "[Message]\r\nPrinterID=4537\r\n[MsgData1]\r\nSelected=1\r\nPrintMsg=";
    struct Text {
        const Encoding* encodings;
        size_t count;
        char language;
        std::string utf8; // the message, printed and displayed
        Bytes ansi;
        Words print;
        Words display;
    };
    const Text texts[] = {
        // 漢ガ: JIS codes to print; 漢 has no display code, ガ two.
        {kJapanese,
         std::size(kJapanese),
         '1',
         "\xE6\xBC\xA2\xE3\x82\xAC",
         {0x8A, 0xBF, 0x83, 0x4B},
         {0x3441, 0x252C},
         {0xFE, 0xB6, 0xDE}},
        {kLatin,
         std::size(kLatin),
         '0',
         "Caf\xC3\xA9",
         {'C', 'a', 'f', 0xE9},
         {0x1443, 0x1461, 0x1466, 0x1B29},
         {'C', 'a', 'f', 0x84}},
    };
    for (const Text& t : texts) {
        for (size_t i = 0; i < t.count; ++i) {
            const Encoding& e = t.encodings[i];
            SCOPED_TRACE(e.name);
            const ScopedEnv locale("LC_ALL", e.locale);
            Prepare(t.language);
            const std::string name = "shop" + std::to_string(&t - texts) + std::to_string(i) + ".vmt";
            const std::string utf8 = head + t.utf8 + "\r\nDispMsg=" + t.utf8 + "\r\n";
            const Bytes ansi = Concat({Ascii(head), t.ansi, Ascii("\r\nDispMsg="), t.ansi, Ascii("\r\n")});
            WriteBytes(File(name), FileBytes(e, utf8, ansi));
            const Bytes out = Convert(vmtToTq3_, name);
            // Message 1 after the header and the count word: the selected word, the
            // print byte length and 64 words, the display byte length and 15 words.
            const size_t at = 128 + 2;
            ASSERT_GE(out.size(), at + 164);
            EXPECT_EQ(2 * t.print.size(), WordAt(out, at + 2));
            EXPECT_EQ(t.print, AsWords(Slice(out, at + 4, 2 * t.print.size())));
            EXPECT_EQ(2 * t.display.size(), WordAt(out, at + 132));
            EXPECT_EQ(t.display, AsWords(Slice(out, at + 134, 2 * t.display.size())));
        }
    }
}

} // namespace
