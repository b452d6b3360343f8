// The profile reader: lookup rules, encodings and the buffer cut-offs.
#include "platform/text/IniFile.h"

#include "Bytes.h"
#include "Files.h"
#include "ScopedEnv.h"
#include "TempFolder.h"
#include "Utf16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

namespace {

using cnvtest::Bytes;

// Each test gets its own temporary folder, and the files it writes there are read through the wide
// profile calls.
class IniFileTest : public testing::Test {
protected:
    // Clearing what the reader cached after each test keeps one test's reads from answering from
    // another's file.
    void TearDown() override { platform::ForgetProfileCache(); }

    // Reads with a buffer of `size` units; returns the value and the count.
    std::pair<std::u16string, uint32_t> Get(const std::u16string& file, const char16_t* section, const char16_t* key,
                                            const char16_t* def = u"dflt", uint32_t size = 260)
    {
        // One unit more than `size`, filled with '#', so a write past the buffer the call was
        // given shows up at buffer[size].
        std::vector<char16_t> buffer(size + 1, u'#');
        // n counts the units copied without the terminator: a ten-unit value in a buffer of 260
        // gives 10, with the terminator at buffer[10].
        const uint32_t n = platform::GetPrivateProfileStringW(section, key, def, buffer.data(), size, file.c_str());
        // With size 0 nothing may be written, so there is no terminator to check and buffer[0]
        // stays '#'.
        if (size > 0) {
            EXPECT_EQ(buffer[n], u'\0');
        }
        // For example, size 10 with the value "0123456789" copies nine units and the terminator
        // into buffer[0..9], leaving buffer[10] as '#'.
        EXPECT_EQ(buffer[size], u'#') << "written past the buffer";
        return {std::u16string(buffer.data(), n), n};
    }

    cnvtest::TempFolder dir{"cnvtext-"};
};

TEST_F(IniFileTest, FindsValuesByTheProfileRules)
{
    // The "C" locale makes the ANSI code page 1252, so this 8-bit file decodes the same whatever
    // the test's environment.
    cnvtest::ScopedLocale locale("C");
    const std::string path = dir.File("a.ini");
    // The lines end in CRLF, bare LF and bare CR, and the last has no line end at all, so each
    // form must still close a line.
    cnvtest::WriteText(path,
                       "orphan=before any section\r\n"
                       "[Template]\r\n"
                       "Name = Label 1 \r\n"
                       "name=second of the same key\r\n"
                       "\tQuoted=\"  kept blanks  \"\n"
                       "Single='x'\n"
                       "Mismatched=\"x'\n"
                       "OneQuote=\"\n"
                       "Equals=a=b\n"
                       "Empty=\n"
                       "; Comment=hidden\n"
                       "no equals sign here\r"
                       "AfterCr=yes\r\n"
                       "  [ Second ]  trailing text\n"
                       "Key=in second\n"
                       "[TEMPLATE]\n"
                       "Other=in the repeated section\n"
                       "[Last]\n"
                       "NoNewline=end");
    const std::u16string file = dir.WideFile("a.ini");
    struct LookupCase {
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
    };
    // Blanks around "Label 1" are dropped and the later lowercase "name" loses to the first;
    // matching double or single quotes are stripped, while mismatched or lone quotes stay; only
    // the first '=' splits; a line starting with ';' gives no key, and neither the repeated
    // [TEMPLATE] section nor the line before any section is seen.
    const LookupCase cases[] = {
        {u"Template", u"Name", u"Label 1"},
        {u"template", u"NAME", u"Label 1"},
        {u"Template", u"Quoted", u"  kept blanks  "},
        {u"Template", u"Single", u"x"},
        {u"Template", u"Mismatched", u"\"x'"},
        {u"Template", u"OneQuote", u"\""},
        {u"Template", u"Equals", u"a=b"},
        {u"Template", u"Empty", u""},
        {u"Template", u"; Comment", u"dflt"},
        {u"Template", u"AfterCr", u"yes"},
        {u"Template", u"Other", u"dflt"}, // only the first section of a name counts
        {u"Template", u"orphan", u"dflt"},
        {u"Second", u"Key", u"in second"},
        {u"Last", u"NoNewline", u"end"},
        {u"Missing", u"Key", u"dflt"},
    };
    // Comparing as UTF-8 makes a failure print readable text.
    for (const auto& c : cases)
        EXPECT_EQ(cnvtest::Utf8(Get(file, c.section, c.key).first), cnvtest::Utf8(c.value))
            << cnvtest::Utf8(c.section) << "/" << cnvtest::Utf8(c.key);
}

TEST_F(IniFileTest, ReadsUtf16AndAnsiFiles)
{
    // The FF FE mark, then each unit with its low byte first.
    Bytes le = {0xFF, 0xFE};
    for (char16_t u : std::u16string(u"[Sekcja żółw]\r\nKlucz=Łódź\r\n")) {
        le.push_back(static_cast<uint8_t>(u & 0xFF));
        le.push_back(static_cast<uint8_t>(u >> 8));
    }
    cnvtest::WriteBytes(dir.File("le.ini"), le);
    EXPECT_EQ(Get(dir.WideFile("le.ini"), u"sekcja żółw", u"klucz").first, u"Łódź");

    // The FE FF mark, then each unit with its high byte first.
    Bytes be = {0xFE, 0xFF};
    for (char16_t u : std::u16string(u"[S]\nK=Ж\n")) {
        be.push_back(static_cast<uint8_t>(u >> 8));
        be.push_back(static_cast<uint8_t>(u & 0xFF));
    }
    cnvtest::WriteBytes(dir.File("be.ini"), be);
    EXPECT_EQ(Get(dir.WideFile("be.ini"), u"S", u"K").first, u"Ж");

    // Names compare without case beyond ASCII too.
    EXPECT_EQ(Get(dir.WideFile("le.ini"), u"SEKCJA ŻÓŁW", u"KLUCZ").first, u"Łódź");

    // ANSI in the system's code page: Shift_JIS under a Japanese locale.
    cnvtest::WriteBytes(dir.File("sjis.ini"), {'[', 'T', ']', '\n', 'K', '=', 0x8A, 0xBF, 0x8E, 0x9A});
    {
        // Under this locale the ANSI code page is 932, in which 8A BF 8E 9A are two kanji.
        cnvtest::ScopedLocale locale("ja_JP.UTF-8");
        EXPECT_EQ(Get(dir.WideFile("sjis.ini"), u"T", u"K").first, u"漢字");
    }
    cnvtest::WriteBytes(dir.File("cp1252.ini"), {'[', 'T', ']', '\n', 'K', '=', 0xE9, 0x81});
    // Code page 1252 maps 0xE9 to 'é' and 0x81 to U+0081, so the value keeps both bytes as
    // characters; this locale stays set to the end of the test.
    cnvtest::ScopedLocale locale("de_DE.UTF-8");
    EXPECT_EQ(Get(dir.WideFile("cp1252.ini"), u"T", u"K").first, u"é\u0081");
}

TEST_F(IniFileTest, ReadsUtf16FilesLargerThanOnePieceOfTheRead)
{
    // A UTF-16 file is read 64 KiB at a time (the first piece holds the mark): the
    // section, its key and their line ends fall on every position around the
    // first boundary, behind a long line of database text.
    constexpr size_t kFirstPieceUnits = 32 * 1024 - 1;
    const std::u16string tail = u"\r\n[Template]\r\nDatabaseFile = goods.csv\r\nOther=1\r\n";
    for (const bool bigEndian : {false, true}) {
        // kFirstPieceUnits is 32767: 64 KiB holds 32768 units, less one for the mark. The smallest
        // filler ends the tail exactly at the boundary and the largest starts it one unit past, so
        // the boundary falls at each position between.
        for (size_t filler = kFirstPieceUnits - tail.size(); filler <= kFirstPieceUnits + 1; ++filler) {
            SCOPED_TRACE(testing::Message() << "filler " << filler << (bigEndian ? " big-endian" : ""));
            // The same file is rewritten on every round, so what was read from it before is
            // forgotten.
            platform::ForgetProfileCache();
            cnvtest::WriteBytes(dir.File("db.csv"), cnvtest::Utf16File(std::u16string(filler, u'a') + tail, bigEndian));
            EXPECT_EQ(Get(dir.WideFile("db.csv"), u"Template", u"DatabaseFile").first, u"goods.csv");
            EXPECT_EQ(Get(dir.WideFile("db.csv"), u"Template", u"Other").first, u"1");
        }
    }
}

TEST_F(IniFileTest, CutsValuesAtTheBufferAndCountsWhatWasCopied)
{
    cnvtest::WriteText(dir.File("cut.ini"), "[S]\nTen=0123456789\n");
    const std::u16string file = dir.WideFile("cut.ini");
    struct CutCase {
        const char16_t* key;
        const char16_t* def;
        uint32_t size;
        const char16_t* value;
        uint32_t count;
    };
    // A buffer of size n holds at most n - 1 units and the terminator: size 10 gives "012345678"
    // with count 9, and size 1 gives only the terminator with count 0. A null default gives the
    // empty string.
    const CutCase cases[] = {
        {u"Ten", u"", 12, u"0123456789", 10},
        {u"Ten", u"", 11, u"0123456789", 10},
        {u"Ten", u"", 10, u"012345678", 9},
        {u"Ten", u"", 2, u"0", 1},
        {u"Ten", u"", 1, u"", 0},
        {u"None", u"abcdef", 4, u"abc", 3}, // the default is cut the same way
        {u"None", u"ab  \t", 10, u"ab", 2}, // and loses its trailing blanks
        {u"None", nullptr, 10, u"", 0},
    };
    for (const auto& c : cases) {
        const auto [value, count] = Get(file, u"S", c.key, c.def, c.size);
        EXPECT_EQ(value, c.value) << cnvtest::Utf8(c.key) << " size " << c.size;
        EXPECT_EQ(count, c.count) << cnvtest::Utf8(c.key) << " size " << c.size;
    }
    // Size 0 touches nothing.
    char16_t untouched[1] = {u'#'};
    // Called directly so that a one-unit array with no room for a terminator can prove that
    // nothing is written.
    EXPECT_EQ(platform::GetPrivateProfileStringW(u"S", u"Ten", u"", untouched, 0, file.c_str()), 0u);
    EXPECT_EQ(untouched[0], u'#');
}

TEST_F(IniFileTest, MissingOrUnreadableFilesGiveTheDefault)
{
    EXPECT_EQ(Get(dir.WideFile("none.ini"), u"S", u"K").first, u"dflt");
    // The path names a folder, which exists but is no file to read.
    EXPECT_EQ(Get(platform::Utf8ToUtf16(dir.Path()), u"S", u"K").first, u"dflt"); // a folder
    // A FIFO without a writer: no wait for one.
    ASSERT_EQ(::mkfifo(dir.File("fifo.ini").c_str(), 0600), 0);
    // The read must return without blocking, since the FIFO is never opened for writing.
    EXPECT_EQ(Get(dir.WideFile("fifo.ini"), u"S", u"K").first, u"dflt");
    char16_t one[16] = {};
    // The one-key reader must give the default for the FIFO as well.
    const uint32_t n = platform::GetOneProfileStringW(u"S", u"K", u"dflt", one, 16, dir.WideFile("fifo.ini").c_str());
    EXPECT_EQ(std::u16string(one, n), u"dflt");
    // An empty path gives the default too.
    EXPECT_EQ(Get(u"", u"S", u"K").first, u"dflt");
    // The enumerating forms are not offered: empty result.
    cnvtest::WriteText(dir.File("e.ini"), "[S]\nK=v\n");
    // A null section or a null key gives a count of 0, and Get checks that the terminator is at
    // buffer[0].
    EXPECT_EQ(Get(dir.WideFile("e.ini"), nullptr, u"K").second, 0u);
    EXPECT_EQ(Get(dir.WideFile("e.ini"), u"S", nullptr).second, 0u);
}

TEST_F(IniFileTest, SeesAFileThatChangedSinceTheLastRead)
{
    const std::string path = dir.File("c.ini");
    cnvtest::WriteText(path, "[S]\nK=first\n");
    EXPECT_EQ(Get(dir.WideFile("c.ini"), u"S", u"K").first, u"first");
    // The new text differs in length as well as in content from the first.
    cnvtest::WriteText(path, "[S]\nK=the second value\n"); // another size
    EXPECT_EQ(Get(dir.WideFile("c.ini"), u"S", u"K").first, u"the second value");
    // A second file must give its own value, not the one read from c.ini.
    cnvtest::WriteText(dir.File("d.ini"), "[S]\nK=other file\n");
    EXPECT_EQ(Get(dir.WideFile("d.ini"), u"S", u"K").first, u"other file");
}

} // namespace

// The one-key reader searches an 8-bit file's bytes instead of decoding it: on
// every file it answers as the whole reader does, in each code page that it
// searches (932's trail bytes include '[', ']' and the letters).
TEST(OneProfileStringTest, AnswersAsTheWholeReaderDoes)
{
    cnvtest::TempFolder dir{"cnvone-"};
    // Lines of 300 KiB, so the scan runs over more than one of its pieces.
    const std::string big(300 * 1024, 'x'); // beyond one piece of the scan
    // Besides ASCII layouts, these use the UTF-8 mark, a lone lead byte before a section, a 932
    // pair whose trail is '[' inside the section name, a lead byte just before a key, a mark cut
    // short, and an empty file.
    const Bytes files[] = {
        cnvtest::Ascii("[Template]\r\nDatabaseFile=stock.csv\r\n"),
        cnvtest::Ascii("  \t[ template ]  x\r\n ; DatabaseFile=hidden\r\n\tdatabasefile \t= \"q v\" \r\n"),
        cnvtest::Ascii("[Template\rDatabaseFile=no bracket\r"),
        cnvtest::Ascii("[Templates]\nDatabaseFile=other\n[Template]\nDatabaseFile=right\n"),
        cnvtest::Ascii("[Template]\nKey=1\n[Template]\nDatabaseFile=second section\n"),
        cnvtest::Ascii("[Template]\nDatabaseFile\n[x]\nDatabaseFile=later\n"),
        cnvtest::Ascii("x[Template]\nDatabaseFile=not at a line start\n"),
        cnvtest::Ascii("[Template x]\nDatabaseFile=other name\n"),
        cnvtest::Ascii("[Template]\nDatabase File=a\nDatabaseFile2=b\nDatabaseFile=c=d\n"),
        cnvtest::Ascii("[Template]\nDatabaseFile=end of file without a line feed"),
        cnvtest::Ascii("[Template]\n" + big + "\nDatabaseFile=after a long line\n"),
        cnvtest::Ascii(big + "\r   [Template]   \r" + big + "\rDatabaseFile=far\r"),
        // The UTF-8 mark, UTF-8 and ANSI values, and a 932 pair whose trail is '['.
        Bytes{0xEF, 0xBB, 0xBF, '[', 'T', 'e', 'm', 'p', 'l', 'a', 't', 'e',  ']',  '\n', 'D',  'a',
              't',  'a',  'b',  'a', 's', 'e', 'F', 'i', 'l', 'e', '=', 0xE3, 0x81, 0x82, 0xFF, '\n'},
        Bytes{'[', 'T', 'e', 'm', 'p', 'l', 'a', 't', 'e', ']', '\n', 'D',  'a',  't',
              'a', 'b', 'a', 's', 'e', 'F', 'i', 'l', 'e', '=', 0xE3, 0x81, 0x82, '\n'},
        Bytes{'[', 'T', 'e', 'm', 'p', 'l', 'a', 't', 'e', ']', '\n', 'D',  'a',  't',
              'a', 'b', 'a', 's', 'e', 'F', 'i', 'l', 'e', '=', 0x82, 0xA0, '\n', 0xFF},
        Bytes{0x81, '[', 'T', 'e', 'm', 'p', 'l', 'a', 't', 'e', ']', '\n', 'D', 'a',
              't',  'a', 'b', 'a', 's', 'e', 'F', 'i', 'l', 'e', '=', 'x',  '\n'},
        Bytes{'[', 'T', 'e', 'm', 'p', 0x83, 0x5B, ']', '\n', 'D', 'a', 't',
              'a', 'b', 'a', 's', 'e', 'F',  'i',  'l', 'e',  '=', 'x', '\n'},
        Bytes{'\n', '[', 'T', 'e', 'm', 'p', 'l', 'a', 't', 'e', ']', '\n', 0x81, 'D', 'a',
              't',  'a', 'b', 'a', 's', 'e', 'F', 'i', 'l', 'e', '=', 'y',  '\n', 'D', 'a',
              't',  'a', 'b', 'a', 's', 'e', 'F', 'i', 'l', 'e', '=', 0x8A, 0xBF, '\n'},
        Bytes{0xEF, 0xBB},
        Bytes{},
    };
    // LC_ALL is looked at first, so these make the ANSI code page 1252, 932 and 936 in turn.
    for (const char* locale : {"en_US.UTF-8", "ja_JP.UTF-8", "zh_CN.UTF-8"}) {
        const cnvtest::ScopedEnv env("LC_ALL", locale);
        for (size_t i = 0; i < std::size(files); ++i) {
            SCOPED_TRACE(std::string(locale) + " file " + std::to_string(i));
            const std::string path = dir.File("f" + std::to_string(i) + ".bin");
            cnvtest::WriteBytes(path, files[i]);
            const std::u16string file = dir.WideFile("f" + std::to_string(i) + ".bin");
            for (const char16_t* key : {u"DatabaseFile", u"Key"}) {
                char16_t whole[260] = {}, one[260] = {};
                // The cache is cleared before each reader, so neither answers from what the other
                // read.
                platform::ForgetProfileCache();
                const uint32_t n =
                    platform::GetPrivateProfileStringW(u"Template", key, u"d ", whole, 260, file.c_str());
                platform::ForgetProfileCache();
                const uint32_t m = platform::GetOneProfileStringW(u"Template", key, u"d ", one, 260, file.c_str());
                EXPECT_EQ(std::u16string(whole, n), std::u16string(one, m));
                EXPECT_EQ(n, m);
                // Fed the bytes in pieces of every size up to 7 by their reader, it
                // answers alike, or says it cannot tell from the bytes alone.
                for (size_t piece = 1; piece <= 7; ++piece) {
                    // A fresh scan for each piece size, fed the file's bytes in order.
                    platform::OneProfileStringScan scan(u"Template", key);
                    for (size_t at = 0; at < files[i].size(); at += piece)
                        scan.Feed(files[i].data() + at, std::min(piece, files[i].size() - at));
                    std::u16string fed;
                    // A false answer means the scan could not decide from the bytes alone; only a
                    // true answer is compared with the whole reader's.
                    if (scan.Answer(u"d ", fed)) {
                        EXPECT_EQ(std::u16string(whole, n), fed) << piece;
                    }
                }
            }
        }
    }
}
