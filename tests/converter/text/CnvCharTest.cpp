// Printer character codes, display codes, barcode bytes and the language state,
// against the values of the printer's code tables; and the second family's codes
// beside the first's.
#include "core/ConverterState.h"
#include "text/CnvChar.h"
#include "writers/Tq3File.h"

#include "Bytes.h"
#include "CharacterCodesTest.h"
#include "ScopedEnv.h"
#include "Utf16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using cnvtest::Family;
using cnvtest::First;
using cnvtest::Second;

// Each test starts in the first family, Latin mode and code page 0, and the base fixture's
// TearDown resets the converter state after it.
class CnvCharTest : public cnvtest::CharacterCodesTest {
protected:
    void SetUp() override { Set(First, CCnvChar::Latin, 0); }

    // Set changes the shared state through static members, so this one object gives the answers
    // for every case in a loop.
    CCnvChar cnv;
};

struct PrinterCodeCase {
    Family family;
    int32_t mode;
    uint16_t codePage;
    char16_t unit;
    uint16_t code;
};

// Each row fixes family, language mode and system code page, then checks that ToPrinterCode
// reports 1 and yields the expected code. The rows with code page 0 and 1251 give the same
// first-family code for é, so any code page other than 1250 and 1252 is handled like 0.
TEST_F(CnvCharTest, PrinterCodesPerModeAndCodePage)
{
    const PrinterCodeCase cases[] = {
        // Latin, system code page 1252
        {First, CCnvChar::Latin, 1252, u'A', 0x1441},
        {First, CCnvChar::Latin, 1252, u'é', 0x1B29},
        {First, CCnvChar::Latin, 1252, u'€', 0x1A20},
        {First, CCnvChar::Latin, 1252, u'\t', 0x1B7F},
        {First, CCnvChar::Latin, 1252, u' ', 0x1420},
        {First, CCnvChar::Latin, 1252, u'ß', 0x1A7F}, // byte 0xDF, last of the lower block
        {First, CCnvChar::Latin, 1252, u'à', 0x1B20}, // byte 0xE0
        {First, CCnvChar::Latin, 1252, u'ÿ', 0x1B3F},
        {First, CCnvChar::Latin, 1252, u'\u0081', 0x1A21}, // a byte glibc refuses
        {First, CCnvChar::Latin, 1252, u'Ж', 0x143F},      // not in 1252: '?'
        // Latin, 1250
        {First, CCnvChar::Latin, 1250, u'ł', 0x1753},
        {First, CCnvChar::Latin, 1250, u'Š', 0x172A},
        {First, CCnvChar::Latin, 1250, u'ř', 0x1838},
        // Latin before QueryInfo type 6, and with a code page of neither kind
        {First, CCnvChar::Latin, 0, u'é', 0x1629},
        {First, CCnvChar::Latin, 0, u'€', 0x1520},
        {First, CCnvChar::Latin, 1251, u'é', 0x1629},
        {First, CCnvChar::Latin, 1251, u'Ж', 0x143F}, // the first family knows no 1251
        // Japanese
        {First, CCnvChar::Japanese, 932, u'A', 0x1441},
        {First, CCnvChar::Japanese, 932, u'\\', 0x153D},
        {First, CCnvChar::Japanese, 932, u'ｱ', 0x1151},
        {First, CCnvChar::Japanese, 932, u'ﾟ', 0x1220}, // single byte 0xDF
        {First, CCnvChar::Japanese, 932, u'あ', 0x2422},
        {First, CCnvChar::Japanese, 932, u'漢', 0x3441},
        {First, CCnvChar::Japanese, 932, u'\uF8F1', 0x123E}, // single byte 0xFD
        {First, CCnvChar::Japanese, 932, u'\u2170', 0x1B7F}, // FA 40: no JIS code
        {First, CCnvChar::Japanese, 932, u'\t', 0x1B7F},
        {First, CCnvChar::Japanese, 1252, u'é', 0x143F},
        // Chinese
        {First, CCnvChar::Chinese, 936, u'A', 0x1041},
        {First, CCnvChar::Chinese, 936, u'中', 0xD6D0},
        {First, CCnvChar::Chinese, 936, u'Ä', 0xA1A1},
        {First, CCnvChar::Chinese, 936, u'㐀', 0x3097},
        {First, CCnvChar::Chinese, 936, u'€', 0xA2E3},
        {First, CCnvChar::Chinese, 936, u'\t', 0xA1A1},
        // Second family: 1251 passes units above 0x7F through in every mode
        {Second, CCnvChar::Latin, 1251, u'А', 0x0410},
        {Second, CCnvChar::Latin, 1251, u'Ж', 0x0416},
        {Second, CCnvChar::Latin, 1251, u'A', 0x1441},
        {Second, CCnvChar::Japanese, 1251, u'漢', 0x6F22},
        {Second, CCnvChar::Japanese, 1251, u'A', 0x1441},
        {Second, CCnvChar::Chinese, 1251, u'A', 0x1041},
        {Second, CCnvChar::Latin, 1252, u'é', 0x1B29},
        {Second, CCnvChar::Latin, 0, u'é', 0x1629},
        {Second, CCnvChar::Latin, 1250, u'ł', 0x1753},
    };
    // Every case sets all three settings, so no row depends on the state left by the one before
    // it.
    for (const auto& c : cases) {
        Set(c.family, c.mode, c.codePage);
        uint16_t code = 0;
        EXPECT_EQ(cnv.ToPrinterCode(c.unit, code), 1);
        EXPECT_EQ(code, c.code) << "family " << c.family << " mode " << c.mode << " cp " << c.codePage << " unit "
                                << std::hex << static_cast<unsigned>(c.unit);
    }
}

struct GbCase {
    std::vector<uint8_t> bytes;
    uint16_t code;
    int consumed;
};

// GbToPrinterCode returns how many bytes it used as well as the code. Invalid sequences give
// 0xA1A1 and still use 1, 2 or 4 bytes, as listed. The last row shows that it uses no more bytes
// than the length it is given.
TEST_F(CnvCharTest, GbCodesFollowTheRulesInOrder)
{
    const GbCase cases[] = {
        {{0x41}, 0x1041, 1},
        {{0x20}, 0x1020, 1},
        {{0x1F}, 0xA1A1, 1},
        {{0x80}, 0xA1A1, 1},
        {{0xFF}, 0xA1A1, 1},
        {{0xB0, 0xA1}, 0xB0A1, 2},
        {{0xD7, 0xF9}, 0xD7F9, 2},
        {{0xD7, 0xFA}, 0xA1A1, 2},
        {{0xA8, 0x40}, 0xA840, 2},
        {{0xA9, 0x96}, 0xA996, 2},
        {{0xA8, 0x97}, 0xA1A1, 2},
        {{0x81, 0x40}, 0x8140, 2},
        {{0xA0, 0xFE}, 0xA0FE, 2},
        {{0x81, 0x7F}, 0xA1A1, 2},
        {{0xAA, 0xA0}, 0xAAA0, 2},
        {{0xAA, 0xA1}, 0xA1A1, 2},
        {{0xFE, 0x40}, 0xFE40, 2},
        {{0x81, 0x39, 0xEE, 0x39}, 0x3097, 4},
        {{0x81, 0x39, 0xEE, 0x38}, 0xA1A1, 4}, // one below Extension A
        {{0x82, 0x35, 0x87, 0x38}, 0x4A18, 4}, // its last character
        {{0x82, 0x35, 0x87, 0x39}, 0xA1A1, 4},
        {{0x81, 0x30, 0x87, 0x32}, 0xA1A1, 4},
        {{0x83, 0x30, 0x81, 0x30}, 0xA1A1, 2}, // four-byte form beyond rule 6
        {{0x81, 0x30, 0x20, 0x30}, 0xA1A1, 2},
        {{0xB0}, 0xA1A1, 1}, // cut short: never more than given
    };
    for (const auto& c : cases) {
        uint16_t code = 0;
        const int consumed = cnv.GbToPrinterCode(c.bytes.data(), static_cast<int>(c.bytes.size()), code);
        // Hex names the input bytes, so a failure shows which sequence broke.
        EXPECT_EQ(code, c.code) << cnvtest::Hex(c.bytes);
        EXPECT_EQ(consumed, c.consumed) << cnvtest::Hex(c.bytes);
    }
}

struct DisplayCase {
    int32_t mode;
    char16_t unit;
    uint16_t first;
    uint16_t second;
};

// DisplayCode fills a pair of codes. In most rows the second code is 0x20, and only voiced or
// semi-voiced kana carry 0xDE or 0xDF there.
TEST_F(CnvCharTest, DisplayCodesPerMode)
{
    const DisplayCase cases[] = {
        // Latin table
        {CCnvChar::Latin, u'A', 0x41, 0x20},
        {CCnvChar::Latin, u'"', 0x02, 0x20},
        {CCnvChar::Latin, u'\\', 0x10, 0x20},
        {CCnvChar::Latin, u'~', 0x11, 0x20},
        {CCnvChar::Latin, u'\x1F', 0xFE, 0x20},
        {CCnvChar::Latin, u'\x7F', 0xFE, 0x20},
        {CCnvChar::Latin, u'\x80', 0x14, 0x20},
        {CCnvChar::Latin, u'\x8D', 0xFE, 0x20},
        {CCnvChar::Latin, u'\x91', 0x12, 0x20},
        {CCnvChar::Latin, u'¥', 0x5C, 0x20},
        {CCnvChar::Latin, u'·', 0xA5, 0x20},
        {CCnvChar::Latin, u'¿', 0x15, 0x20},
        {CCnvChar::Latin, u'À', 0x90, 0x20},
        {CCnvChar::Latin, u'×', 0x138, 0x20},
        {CCnvChar::Latin, u'ß', 0xEF, 0x20},
        {CCnvChar::Latin, u'à', 0x80, 0x20},
        {CCnvChar::Latin, u'ü', 0x8D, 0x20},
        {CCnvChar::Latin, u'ÿ', 0x13A, 0x20},
        {CCnvChar::Latin, u'€', 0x20, 0x20},
        // Chinese: no display codes
        {CCnvChar::Chinese, u'A', 0x20, 0x20},
        {CCnvChar::Chinese, u'中', 0x20, 0x20},
        // Japanese: kana pairs
        {CCnvChar::Japanese, u'ガ', 0xB6, 0xDE},
        {CCnvChar::Japanese, u'パ', 0xCA, 0xDF},
        {CCnvChar::Japanese, u'ア', 0xB1, 0x20},
        {CCnvChar::Japanese, u'あ', 0xB1, 0x20},
        {CCnvChar::Japanese, u'ぁ', 0xA7, 0x20},
        {CCnvChar::Japanese, u'っ', 0xAF, 0x20},
        {CCnvChar::Japanese, u'ぽ', 0xCE, 0xDF},
        {CCnvChar::Japanese, u'ゎ', 0xFE, 0x20},
        {CCnvChar::Japanese, u'ゐ', 0xFE, 0x20},
        {CCnvChar::Japanese, u'ヱ', 0xFE, 0x20},
        {CCnvChar::Japanese, u'を', 0xA6, 0x20},
        {CCnvChar::Japanese, u'ン', 0xDD, 0x20},
        {CCnvChar::Japanese, u'ヴ', 0xB3, 0xDE},
        {CCnvChar::Japanese, u'ヵ', 0xFE, 0x20},
        // Japanese: dates, symbols, full-width letters
        {CCnvChar::Japanese, u'年', 0xA0, 0x20},
        {CCnvChar::Japanese, u'月', 0xA2, 0x20},
        {CCnvChar::Japanese, u'日', 0xA3, 0x20},
        {CCnvChar::Japanese, u'漢', 0xFE, 0x20},
        {CCnvChar::Japanese, u'１', 0x31, 0x20},
        {CCnvChar::Japanese, u'Ａ', 0x41, 0x20},
        {CCnvChar::Japanese, u'ｚ', 0x7A, 0x20},
        {CCnvChar::Japanese, u'\u3000', 0x20, 0x20},
        {CCnvChar::Japanese, u'、', 0xA4, 0x20},
        {CCnvChar::Japanese, u'。', 0xA1, 0x20},
        {CCnvChar::Japanese, u'ー', 0xB0, 0x20},
        {CCnvChar::Japanese, u'＋', 0x2B, 0x20},
        {CCnvChar::Japanese, u'＠', 0x40, 0x20},
        {CCnvChar::Japanese, u'→', 0x7E, 0x20},
        {CCnvChar::Japanese, u'←', 0x7F, 0x20},
        // Japanese: half-width katakana and the other single bytes
        {CCnvChar::Japanese, u'ｱ', 0xB1, 0x20},
        {CCnvChar::Japanese, u'｡', 0xA1, 0x20},
        {CCnvChar::Japanese, u'｢', 0xFE, 0x20},
        {CCnvChar::Japanese, u'､', 0xA4, 0x20},
        {CCnvChar::Japanese, u'･', 0x113, 0x20},
        {CCnvChar::Japanese, u'ﾞ', 0xDE, 0x20},
        {CCnvChar::Japanese, u'ﾟ', 0xDF, 0x20},
        {CCnvChar::Japanese, u'\u0080', 0xFE, 0x20},
        {CCnvChar::Japanese, u'\uF8F0', 0x20, 0x20},
        {CCnvChar::Japanese, u'\uF8F1', 0xFE, 0x20},
        // Japanese: ASCII shows through its own table
        {CCnvChar::Japanese, u'A', 0x41, 0x20},
        {CCnvChar::Japanese, u'"', 0x02, 0x20},
        {CCnvChar::Japanese, u'\\', 0x5C, 0x20},
        {CCnvChar::Japanese, u'~', 0x11, 0x20},
        {CCnvChar::Japanese, u'\t', 0xFE, 0x20},
    };
    for (const auto& c : cases) {
        // Latin rows run with code page 1252 and all other rows with 932.
        Set(First, c.mode, c.mode == CCnvChar::Latin ? 1252 : 932);
        CCnvChar::DisplayCodePair pair;
        EXPECT_EQ(cnv.DisplayCode(c.unit, pair), 1);
        EXPECT_EQ(pair.first, c.first) << "mode " << c.mode << " unit " << std::hex << static_cast<unsigned>(c.unit);
        EXPECT_EQ(pair.second, c.second) << "mode " << c.mode << " unit " << std::hex << static_cast<unsigned>(c.unit);
    }
}

// Every kana position, hiragana and katakana alike, gives the same pair.
TEST_F(CnvCharTest, HiraganaAndKatakanaShareTheirPairs)
{
    Set(First, CCnvChar::Japanese, 932);
    const std::u16string hiragana =
        u"ぁあぃいぅうぇえぉおかがきぎくぐけげこごさざしじすずせぜそぞただちぢっつづてでとどなにぬねのはばぱひびぴふぶ"
        u"ぷへべぺほぼぽまみむめもゃやゅゆょよらりるれろゎわゐゑをん";
    const std::u16string katakana =
        u"ァアィイゥウェエォオカガキギクグケゲコゴサザシジスズセゼソゾタダチヂッツヅテデトドナニヌネノハバパヒビピフブ"
        u"プヘベペホボポマミムメモャヤュユョヨラリルレロヮワヰヱヲン";
    // The two strings are walked with one index, so they must line up one to one.
    ASSERT_EQ(hiragana.size(), katakana.size());
    // The half-width forms written out: first code, then 'v' voiced / 'p' semi-voiced.
    const std::u16string halfWidth =
        u"ｧｱｨｲｩｳｪｴｫｵｶｶvｷｷvｸｸvｹｹvｺｺvｻｻvｼｼvｽｽvｾｾvｿｿvﾀﾀvﾁﾁvｯﾂﾂvﾃﾃvﾄﾄvﾅﾆﾇﾈﾉﾊﾊvﾊpﾋﾋvﾋpﾌﾌvﾌpﾍﾍvﾍpﾎﾎvﾎpﾏﾐﾑﾒﾓｬﾔｭﾕｮﾖﾗﾘﾙﾚﾛ-ﾜ--ｦﾝ";
    // h walks halfWidth on its own because an entry takes one character or two (a letter plus its
    // mark), and '-' stands for a kana with no half-width form.
    size_t h = 0;
    for (size_t i = 0; i < hiragana.size(); ++i) {
        ASSERT_LT(h, halfWidth.size());
        // A '-' entry keeps 0xFE, the code the table expects for kana such as ゎ and ゐ.
        uint16_t first = 0xFE;
        // For example ｱ is U+FF71: 0xFF71 - 0xFF61 + 0xA1 = 0xB1, the code the table gives ア.
        if (halfWidth[h] != u'-') first = static_cast<uint16_t>(halfWidth[h] - 0xFF61 + 0xA1); // U+FF61 is byte 0xA1
        ++h;
        uint16_t second = 0x20;
        // For "ｶv", ｶ (U+FF76) gives 0xB6 and 'v' gives 0xDE, so が and ガ both expect B6 DE.
        if (h < halfWidth.size() && (halfWidth[h] == u'v' || halfWidth[h] == u'p')) {
            second = halfWidth[h] == u'v' ? 0xDE : 0xDF;
            ++h;
        }
        // Both scripts must give the same expected pair for the same position.
        for (char16_t kana : {hiragana[i], katakana[i]}) {
            CCnvChar::DisplayCodePair pair;
            cnv.DisplayCode(kana, pair);
            EXPECT_EQ(pair.first, first) << cnvtest::Utf8(std::u16string(1, kana));
            EXPECT_EQ(pair.second, second) << cnvtest::Utf8(std::u16string(1, kana));
        }
    }
    // Every entry of halfWidth must be used up; otherwise the string and the kana were out of
    // step.
    EXPECT_EQ(h, halfWidth.size());
}

struct TextCodePageCase {
    Family family;
    int32_t mode;
    uint16_t codePage;
    uint32_t textCodePage;
};

// In Latin mode the first family uses 1250 only on a 1250 system and 1252 on any other. The second
// family also keeps 1251. Japanese mode gives 932 and Chinese mode 54936 whatever the system code
// page is.
TEST_F(CnvCharTest, TextCodePagePerFamilyModeAndSystemCodePage)
{
    const TextCodePageCase cases[] = {
        {First, CCnvChar::Latin, 1250, 1250},    {First, CCnvChar::Latin, 1251, 1252},
        {First, CCnvChar::Latin, 1252, 1252},    {First, CCnvChar::Latin, 0, 1252},
        {First, CCnvChar::Latin, 932, 1252},     {First, CCnvChar::Japanese, 1250, 932},
        {First, CCnvChar::Chinese, 0, 54936},    {Second, CCnvChar::Latin, 1251, 1251},
        {Second, CCnvChar::Latin, 1250, 1250},   {Second, CCnvChar::Latin, 0, 1252},
        {Second, CCnvChar::Japanese, 1251, 932}, {Second, CCnvChar::Chinese, 1251, 54936},
    };
    for (const auto& c : cases) {
        Set(c.family, c.mode, c.codePage);
        EXPECT_EQ(cnv.TextCodePage(), c.textCodePage) << c.family << " " << c.mode << " " << c.codePage;
    }
}

TEST_F(CnvCharTest, WideToMultiByteUsesTheTextCodePage)
{
    char out[16] = {};
    Set(Second, CCnvChar::Latin, 1251);
    // Two units become two 1251 bytes: Ж is C6, and é, which 1251 lacks, becomes '?' (3F).
    ASSERT_EQ(cnv.WideToMultiByte(u"Жé", 2, out, sizeof out), 2);
    EXPECT_EQ(cnvtest::Hex(cnvtest::Bytes(out, out + 2)), "C6 3F ");
    Set(First, CCnvChar::Japanese, 1252);
    // The Japanese mode writes 932 even on a 1252 system: あ is 82 A0 and A is 41, three bytes from
    // two units.
    ASSERT_EQ(cnv.WideToMultiByte(u"あA", 2, out, sizeof out), 3);
    EXPECT_EQ(cnvtest::Hex(cnvtest::Bytes(out, out + 3)), "82 A0 41 ");
    Set(First, CCnvChar::Chinese, 1252);
    // U+10000 is passed as its two surrogate units and comes back as the four GB18030 bytes of
    // code page 54936.
    ASSERT_EQ(cnv.WideToMultiByte(u"\U00010000", 2, out, sizeof out), 4);
    EXPECT_EQ(cnvtest::Hex(cnvtest::Bytes(out, out + 4)), "90 30 81 30 ");
}

// WideCharToBytes returns the number of bytes it wrote, and 0 when the buffer is too small.
TEST_F(CnvCharTest, WideCharToBytesGivesOneToFourBytes)
{
    struct BytesCase {
        int32_t mode;
        char16_t unit;
        std::vector<uint8_t> bytes;
    };
    // A unit the text code page lacks, a lone surrogate included, becomes the single byte '?'.
    const BytesCase cases[] = {
        {CCnvChar::Latin, u'\u0081', {0x81}},
        {CCnvChar::Latin, u'\u0416', {'?'}},
        {CCnvChar::Latin, u'\xD800', {'?'}},
        {CCnvChar::Japanese, u'あ', {0x82, 0xA0}},
        {CCnvChar::Chinese, u'㐀', {0x81, 0x39, 0xEE, 0x39}},
    };
    for (const auto& c : cases) {
        // The stored code page stays 1252 and the mode chooses the text code page, as TextCodePage
        // showed.
        Set(First, c.mode, 1252);
        uint8_t bytes[4] = {};
        const int n = cnv.WideCharToBytes(c.unit, bytes, 4);
        // A negative count is clamped to 0, so the range given to Bytes is never reversed.
        EXPECT_EQ(cnvtest::Hex(cnvtest::Bytes(bytes, bytes + (n > 0 ? n : 0))), cnvtest::Hex(c.bytes));
    }
    // あ needs two bytes in 932, so a one-byte buffer gets nothing and the call returns 0.
    uint8_t small[1];
    Set(First, CCnvChar::Japanese, 932);
    EXPECT_EQ(cnv.WideCharToBytes(u'あ', small, 1), 0);
}

// Here the conversion takes the code page from the locale pinned through LC_ALL, not from the
// stored state: ja_JP gives 932, where 82 A0 is あ.
TEST_F(CnvCharTest, MultiByteToWideUsesTheSystemsAnsiCodePage)
{
    cnvtest::ScopedLocale locale("ja_JP.UTF-8");
    Set(First, CCnvChar::Latin, 1252); // the stored code page does not matter here
    char16_t out[4] = {};
    ASSERT_EQ(cnv.MultiByteToWide("\x82\xA0", 2, out, 4), 1);
    EXPECT_EQ(out[0], u'あ');
}

// Records the words a barcode writer emits.
struct WordFile {
    // Has only the WriteWord member that WriteBarcodeChar calls here; each call stores the one
    // word it is pointed at.
    std::vector<uint16_t> words;
    void WriteWord(const uint16_t* w) { words.push_back(*w); }
};

TEST_F(CnvCharTest, BarcodeCharactersGoThroughTheByteTable)
{
    struct BarcodeCase {
        Family family;
        int32_t mode;
        uint16_t codePage;
        std::u16string text;
        std::vector<uint16_t> words;
    };
    // Each unit becomes one word per text byte: é and € in 1252 are E9 and 80, あ is two words and
    // 㐀 is four. Control bytes 01 to 1F and 7F turn into 20, while 00 and 0D stay as they are.
    const BarcodeCase cases[] = {
        {First, CCnvChar::Latin, 1252, u"A\t\r\x7F", {0x0041, 0x0020, 0x000D, 0x0020}},
        {First, CCnvChar::Latin, 1252, std::u16string(u"\0\x01\x1F ", 4), {0x0000, 0x0020, 0x0020, 0x0020}},
        {First, CCnvChar::Latin, 1252, u"é€", {0x00E9, 0x0080}},
        {Second, CCnvChar::Latin, 1251, u"А", {0x00C0}},
        {First, CCnvChar::Japanese, 932, u"あ", {0x0082, 0x00A0}},
        {First, CCnvChar::Chinese, 936, u"㐀", {0x0081, 0x0039, 0x00EE, 0x0039}},
    };
    for (const auto& c : cases) {
        Set(c.family, c.mode, c.codePage);
        WordFile file;
        for (char16_t unit : c.text) cnv.WriteBarcodeChar(file, unit);
        EXPECT_EQ(file.words, c.words) << cnvtest::Utf8(c.text);
    }
    // This sweeps all 256 bytes. For example 0x09 gives 0x20, while 0x0D, 0x00 and 0x80 come back
    // unchanged.
    for (unsigned b = 0; b < 256; ++b) {
        const bool blank = (b >= 0x01 && b <= 0x1F && b != 0x0D) || b == 0x7F;
        EXPECT_EQ(cnv.BarcodeByteCode(static_cast<uint8_t>(b)), blank ? 0x20 : b) << b;
    }
}

// The space code depends on the mode (0x1020 in Chinese, 0x1420 otherwise). The separator tag is
// the same in every mode, and GetCodePage gives back the stored system code page, 1250, whatever
// the mode.
TEST_F(CnvCharTest, SpaceSeparatorAndCodePage)
{
    struct SpaceCase {
        int32_t mode;
        uint16_t space;
    };
    for (const SpaceCase& c : {SpaceCase{CCnvChar::Latin, 0x1420}, SpaceCase{CCnvChar::Japanese, 0x1420},
                               SpaceCase{CCnvChar::Chinese, 0x1020}}) {
        Set(First, c.mode, 1250);
        EXPECT_EQ(cnv.SpaceCode(), c.space);
        EXPECT_EQ(cnv.GetSeparatorTag(), 0xF70F);
        EXPECT_EQ(cnv.GetCodePage(), 1250);
    }
}

TEST_F(CnvCharTest, SetLanguageStoresTheAnsiCodePageAndTheMode)
{
    struct LanguageCase {
        const char* locale;
        int32_t argument;
        int32_t mode;
        uint16_t codePage;
    };
    // Only the characters '0', '1' and '2' pick a mode, and anything else leaves Latin: 0x131 has
    // low byte 0x31, which is '1', yet it stays Latin.
    const LanguageCase cases[] = {
        {"pl_PL.UTF-8", '0', CCnvChar::Latin, 1250},  {"ja_JP.UTF-8", '1', CCnvChar::Japanese, 932},
        {"zh_CN.UTF-8", '2', CCnvChar::Chinese, 936}, {"ru_RU.UTF-8", 'x', CCnvChar::Latin, 1251},
        {"C", 0x131, CCnvChar::Latin, 1252}, // only the character itself, not its low byte
    };
    for (const auto& c : cases) {
        // The locale is pinned before the reset and SetLanguage, so the code page stored is that
        // locale's; it is restored at the end of each pass.
        cnvtest::ScopedLocale locale(c.locale);
        ResetConverterState();
        CCnvChar::SetLanguage(c.argument);
        EXPECT_EQ(CCnvChar::State().languageMode, c.mode) << c.locale;
        EXPECT_EQ(cnv.GetCodePage(), c.codePage) << c.locale;
    }
    // InitializeW resets only the mode; a reset for tests puts both back.
    CCnvChar::ResetLanguageMode();
    // ResetLanguageMode puts the mode back to Latin but leaves 1252, stored by the last case's "C"
    // locale.
    EXPECT_EQ(CCnvChar::State().languageMode, CCnvChar::Latin);
    EXPECT_EQ(cnv.GetCodePage(), 1252);
    CCnvChar::State().languageMode = CCnvChar::Japanese;
    ResetConverterState();
    EXPECT_EQ(CCnvChar::State().languageMode, CCnvChar::Latin);
    // ResetConverterState clears the stored code page to 0 as well as the mode.
    EXPECT_EQ(cnv.GetCodePage(), 0);
}

} // namespace

// The second family's character codes: on a system whose ANSI code page is 1251
// every unit above 0x7F is its own printer code in every language mode and text
// turns into code page 1251 bytes; everything else, display codes included, is
// what the first family gives.
namespace {

using namespace cnvtest;

// This fixture compares the two families unit by unit, from printer code and display pair to text
// bytes, under one mode and code page.
class SecondFamilyCodesTest : public CharacterCodesTest {
protected:
    // Everything the conversions give for one unit, in one comparable value.
    struct UnitCodes {
        uint16_t printer = 0;
        uint16_t displayFirst = 0;
        uint16_t displaySecond = 0;
        // Zeroed so that the unused bytes after byteCount compare equal in the defaulted ==.
        std::array<uint8_t, 4> bytes{};
        int byteCount = 0;
        // The defaulted == compares every field, the unused tail of bytes included.
        bool operator==(const UnitCodes&) const = default;
    };

    // The return values of ToPrinterCode and DisplayCode are ignored here, and only the codes they
    // fill in are kept.
    UnitCodes CodesOf(char16_t unit) const
    {
        UnitCodes c;
        cnv_.ToPrinterCode(unit, c.printer);
        CCnvChar::DisplayCodePair pair;
        cnv_.DisplayCode(unit, pair);
        c.displayFirst = pair.first;
        c.displaySecond = pair.second;
        c.byteCount = cnv_.WideCharToBytes(unit, c.bytes.data(), 4);
        return c;
    }

    // The units (at most a few, in hex) where the two families differ in what
    // `same` says must be equal; empty when they agree on all 65536.
    template <class Same>
    std::string Differences(int32_t mode, uint16_t codePage, Same same) const
    {
        std::ostringstream out;
        int shown = 0;
        // u is 32 bits wide so that the bound 0xFFFF can be reached and the loop ends; a 16-bit
        // counter would wrap. The search stops after five differences so the message stays short.
        for (uint32_t u = 0; u <= 0xFFFF && shown < 5; ++u) {
            const auto unit = static_cast<char16_t>(u);
            // Both families are set in turn for each unit, because Set is static state shared with
            // cnv_.
            Set(First, mode, codePage);
            const UnitCodes first = CodesOf(unit);
            Set(Second, mode, codePage);
            const UnitCodes second = CodesOf(unit);
            if (!same(first, second)) {
                // The message lists printer and display codes only; a difference in bytes alone
                // shows as "U+..." with equal numbers.
                out << std::hex << "U+" << u << ": printer " << first.printer << "/" << second.printer << " display "
                    << first.displayFirst << "," << first.displaySecond << "/" << second.displayFirst << ","
                    << second.displaySecond << "; ";
                ++shown;
            }
        }
        return out.str();
    }

    CCnvChar cnv_;
};

// On a 1251 system, units up to 0x7F follow the first family's rule (0x7F gives 0x147F, tab
// 0x1B7F). From 0x80 up, each unit is its own code, even one that 1251 lacks, such as é.
TEST_F(SecondFamilyCodesTest, UnitsAboveAsciiAreTheirOwnPrinterCodesOnA1251System)
{
    struct Case {
        int32_t mode;
        char16_t unit;
        uint16_t code;
    };
    const Case cases[] = {
        {CCnvChar::Latin, u'\x7F', 0x147F}, // still ASCII: the first family's rule
        {CCnvChar::Latin, u'\x80', 0x0080}, // the first unit passed through
        {CCnvChar::Latin, u'\t', 0x1B7F},        {CCnvChar::Latin, u'\u0401', 0x0401},
        {CCnvChar::Latin, u'\u00E9', 0x00E9}, // not in 1251, passed through all the same
        {CCnvChar::Japanese, u'\\', 0x153D},     {CCnvChar::Japanese, u'\u30A2', 0x30A2},
        {CCnvChar::Japanese, u'\uFF71', 0xFF71}, {CCnvChar::Chinese, u'A', 0x1041},
        {CCnvChar::Chinese, u'\u4E2D', 0x4E2D},  {CCnvChar::Chinese, u'\u0416', 0x0416},
    };
    for (const Case& c : cases) {
        Set(Second, c.mode, 1251);
        uint16_t code = 0;
        EXPECT_EQ(1, cnv_.ToPrinterCode(c.unit, code));
        EXPECT_EQ(c.code, code) << "mode " << c.mode << " unit " << std::hex << static_cast<unsigned>(c.unit);
    }
}

TEST_F(SecondFamilyCodesTest, OffA1251SystemBothFamiliesGiveTheSameCodes)
{
    // This compares every field: printer code, display pair, bytes and byte count.
    const auto all = [](const UnitCodes& a, const UnitCodes& b) { return a == b; };
    // 1251 is left out on purpose. Five code pages times three modes gives fifteen sweeps of all
    // 65536 units, each through both families.
    for (uint16_t codePage : {0, 1250, 1252, 932, 936}) {
        for (int32_t mode : {CCnvChar::Latin, CCnvChar::Japanese, CCnvChar::Chinese}) {
            EXPECT_EQ("", Differences(mode, codePage, all)) << "code page " << codePage << " mode " << mode;
        }
    }
}

TEST_F(SecondFamilyCodesTest, DisplayCodesStayTheFirstFamilysOnA1251System)
{
    // Only the display pair is compared, since on 1251 the printer codes and bytes differ by
    // design.
    const auto display = [](const UnitCodes& a, const UnitCodes& b) {
        return a.displayFirst == b.displayFirst && a.displaySecond == b.displaySecond;
    };
    for (int32_t mode : {CCnvChar::Latin, CCnvChar::Japanese, CCnvChar::Chinese})
        EXPECT_EQ("", Differences(mode, 1251, display)) << "mode " << mode;

    // Kana keep their display codes while their printer codes pass through.
    Set(Second, CCnvChar::Japanese, 1251);
    CCnvChar::DisplayCodePair pair;
    // ガ keeps B6 DE, the first family's pair in the display table.
    cnv_.DisplayCode(u'\u30AC', pair); // ガ
    EXPECT_EQ(0xB6, pair.first);
    EXPECT_EQ(0xDE, pair.second);
}

TEST_F(SecondFamilyCodesTest, TextBecomesCodePage1251BytesInTheLatinMode)
{
    // A header title: "Жук" as 1251 bytes, then the 0 byte.
    uint8_t field[16];
    // Filled with 0xAA so that an unwritten byte or a missing terminator shows.
    std::fill(std::begin(field), std::end(field), 0xAA);
    Set(Second, CCnvChar::Latin, 1251);
    // In 1251, Ж, у and к are C6, F3 and EA, followed by the 0 byte.
    CTq3File::ConvertName(u"\u0416\u0443\u043A", field);
    EXPECT_EQ(0xC6, field[0]);
    EXPECT_EQ(0xF3, field[1]);
    EXPECT_EQ(0xEA, field[2]);
    EXPECT_EQ(0x00, field[3]);

    // The first family writes 1252 there: '?' for each letter.
    Set(First, CCnvChar::Latin, 1251);
    // In Latin mode on a 1251 system, the first family's text code page is 1252, which lacks
    // Cyrillic, so each letter becomes 3F.
    CTq3File::ConvertName(u"\u0416\u0443\u043A", field);
    EXPECT_EQ(0x3F, field[0]);
    EXPECT_EQ(0x3F, field[2]);

    // In the Japanese and Chinese modes the second family keeps 932 and 54936.
    uint8_t bytes[4] = {};
    Set(Second, CCnvChar::Japanese, 1251);
    // ア is 83 41 in 932, and 中 below is D6 D0 in 54936, both two bytes.
    ASSERT_EQ(2, cnv_.WideCharToBytes(u'\u30A2', bytes, 4));
    EXPECT_EQ(0x83, bytes[0]);
    EXPECT_EQ(0x41, bytes[1]);
    Set(Second, CCnvChar::Chinese, 1251);
    ASSERT_EQ(2, cnv_.WideCharToBytes(u'\u4E2D', bytes, 4));
    EXPECT_EQ(0xD6, bytes[0]);
    EXPECT_EQ(0xD0, bytes[1]);
}

} // namespace
