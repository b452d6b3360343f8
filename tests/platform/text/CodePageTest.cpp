// Code pages: the ANSI code page of a locale, and conversions checked against
// values written out from the published code page tables.
#include "platform/text/CodePage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace {

using platform::MultiByteToWide;
using platform::ToMultiByte;
using platform::ToWide;
using platform::WideToMultiByte;

std::string Hex(std::string_view bytes)
{
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    return out;
}

std::string Hex(std::u16string_view units)
{
    std::string out;
    char b[8];
    for (char16_t u : units) {
        std::snprintf(b, sizeof b, "%04X ", static_cast<unsigned>(u));
        out += b;
    }
    return out;
}

struct LocaleCase {
    const char* locale;
    uint32_t codePage;
};

TEST(AnsiCodePage, FollowsTheLocaleTable)
{
    const LocaleCase cases[] = {
        {"ja_JP.UTF-8", 932},  {"zh_CN.UTF-8", 936},  {"zh_SG", 936},
        {"zh_TW.Big5", 950},   {"zh_HK.UTF-8", 950},  {"zh", 1252},
        {"ko_KR.EUC-KR", 949}, {"th_TH", 874},        {"el_GR.UTF-8", 1253},
        {"tr_TR", 1254},       {"he_IL", 1255},       {"ar_EG", 1256},
        {"et_EE", 1257},       {"lv_LV", 1257},       {"lt_LT", 1257},
        {"vi_VN", 1258},       {"ru_RU.UTF-8", 1251}, {"uk_UA", 1251},
        {"bg_BG", 1251},       {"be_BY", 1251},       {"mk_MK", 1251},
        {"kk_KZ", 1251},       {"sr_RS.UTF-8", 1251}, {"sr_RS.UTF-8@latin", 1250},
        {"cs_CZ", 1250},       {"pl_PL.UTF-8", 1250}, {"hu_HU", 1250},
        {"sk_SK", 1250},       {"sl_SI", 1250},       {"hr_HR", 1250},
        {"ro_RO", 1250},       {"sq_AL", 1250},       {"bs_BA", 1250},
        {"de_DE.UTF-8", 1252}, {"en_US", 1252},       {"C", 1252},
        {"POSIX", 1252},       {"C.UTF-8", 1252},     {"", 1252},
        {"JA_jp", 932},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::AnsiCodePageOfLocale(c.locale), c.codePage) << c.locale;
}

TEST(AnsiCodePage, TakesLcAllThenLcCtypeThenLang)
{
    struct EnvCase {
        std::map<std::string, std::string> env;
        uint32_t codePage;
    };
    const EnvCase cases[] = {
        {{{"LC_ALL", "ja_JP.UTF-8"}, {"LC_CTYPE", "pl_PL"}, {"LANG", "ru_RU"}}, 932},
        {{{"LC_ALL", ""}, {"LC_CTYPE", "pl_PL"}, {"LANG", "ru_RU"}}, 1250},
        {{{"LC_CTYPE", ""}, {"LANG", "ru_RU"}}, 1251},
        {{}, 1252},
    };
    for (const auto& c : cases) {
        auto reader = [&](const char* name) -> const char* {
            const auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(platform::AnsiCodePage(reader), c.codePage);
    }
}

// One byte sequence and its character, both ways.
struct MappingCase {
    uint32_t codePage;
    const char* bytes;
    std::u16string text;
};

TEST(CodePageConversion, MapsEveryDefinedCharacterAsWindowsDoes)
{
    const MappingCase cases[] = {
        // 1252, with the five bytes glibc refuses
        {1252, "\x80", u"\u20AC"},
        {1252, "\x81", u"\u0081"},
        {1252, "\x8D", u"\u008D"},
        {1252, "\x8F", u"\u008F"},
        {1252, "\x90", u"\u0090"},
        {1252, "\x9D", u"\u009D"},
        {1252, "\x8A", u"\u0160"},
        {1252, "\x9F", u"\u0178"},
        {1252, "\xE9", u"\u00E9"},
        // 1250, holes included
        {1250, "\xB3", u"\u0142"},
        {1250, "\x8A", u"\u0160"},
        {1250, "\xF8", u"\u0159"},
        {1250, "\x81", u"\u0081"},
        {1250, "\x83", u"\u0083"},
        {1250, "\x88", u"\u0088"},
        {1250, "\x90", u"\u0090"},
        {1250, "\x98", u"\u0098"},
        // 1251
        {1251, "\xC0", u"\u0410"},
        {1251, "\xFF", u"\u044F"},
        {1251, "\xA8", u"\u0401"},
        {1251, "\xB9", u"\u2116"},
        {1251, "\x88", u"\u20AC"},
        {1251, "\x98", u"\u0098"},
        // 932: JIS, NEC row 13, IBM extensions, and the single bytes Windows adds
        {932, "\x82\xA0", u"あ"},
        {932, "\x8A\xBF", u"漢"},
        {932, "\xB1", u"ｱ"},
        {932, "\x5C", u"\\"},
        {932, "\x7E", u"~"},
        {932, "\x81\x60", u"\uFF5E"},
        {932, "\x87\x54", u"\u2160"},
        {932, "\xFA\x40", u"\u2170"},
        {932, "\xFA\x5C", u"\u7E8A"},
        {932, "\x81\xE0", u"\u2252"},
        {932, "\x80", u"\u0080"},
        {932, "\xA0", u"\uF8F0"},
        {932, "\xFD", u"\uF8F1"},
        {932, "\xFE", u"\uF8F2"},
        {932, "\xFF", u"\uF8F3"},
        // 936: GBK, the euro sign byte and a user-defined area
        {936, "\xD6\xD0", u"中"},
        {936, "\x80", u"\u20AC"},
        {936, "\xAA\xA1", u"\uE000"},
        {936, "\xA1\xAA", u"\u2014"},
        // 54936: two- and four-byte forms, outside the BMP too
        {54936, "\xD6\xD0", u"中"},
        {54936, "\x81\x39\xEE\x39", u"\u3400"},
        {54936, "\x81\x30\x87\x32", u"\u00C4"},
        {54936, "\xA2\xE3", u"\u20AC"},
        {54936, "\x81\x30\x81\x30", u"\u0080"},
        {54936, "\x90\x30\x81\x30", u"\U00010000"},
        {54936, "\xE3\x32\x9A\x35", u"\U0010FFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codePage << " " << Hex(c.bytes));
        EXPECT_EQ(Hex(ToWide(c.codePage, c.bytes)), Hex(c.text));
        EXPECT_EQ(Hex(ToMultiByte(c.codePage, c.text)), Hex(c.bytes));
    }
}

TEST(CodePageConversion, SingleByteCodePagesRoundTripEveryByte)
{
    for (uint32_t cp : {1250u, 1251u, 1252u}) {
        for (unsigned b = 0; b < 256; ++b) {
            const char byte[1] = {static_cast<char>(b)};
            char16_t unit = 0;
            ASSERT_EQ(MultiByteToWide(cp, byte, 1, &unit, 1), 1);
            if (b != '?') {
                EXPECT_NE(unit, u'?') << cp << " byte " << b;
            }
            char back[4] = {};
            ASSERT_EQ(WideToMultiByte(cp, &unit, 1, back, 4), 1) << cp << " byte " << b;
            EXPECT_EQ(static_cast<unsigned char>(back[0]), b) << cp;
        }
    }
}

TEST(CodePageConversion, MissingCharactersBecomeQuestionMarks)
{
    const MappingCase cases[] = {
        {1252, "?", u"\u0416"}, // no Cyrillic in 1252
        {1252, "?", u"\u0101"}, // no best fit: 'ā' is not made 'a'
        {1251, "?", u"\u00E9"},
        {1250, "?", u"\u00C5"},
        {932, "?", u"\u00E9"},
        {936, "?", u"\u0E01"},
        {1252, "?", u"\U0001F600"}, // a surrogate pair is one character
        {1252, "A?B",
         u"A\xD800"
         u"B"}, // a lone surrogate
        {54936, "?", u"\xDC00"},
    };
    for (const auto& c : cases) EXPECT_EQ(Hex(ToMultiByte(c.codePage, c.text)), Hex(c.bytes)) << c.codePage;
}

TEST(CodePageConversion, InvalidByteSequencesDecodeAsQuestionMarks)
{
    const MappingCase cases[] = {
        {932, "\x82", u"?"},     // a lead byte at the end
        {932, "\x82 A", u"? A"}, // a lead byte before a byte that cannot trail
        {932, "\x85\x40", u"?"}, // an undefined pair
        {54936, "\x80", u"?"},   {54936, "\xFF", u"?"}, {54936, "\x81\x30", u"?0"}, // four-byte form cut short
        {936, "\xD6", u"?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(ToWide(c.codePage, c.bytes)), Hex(c.text)) << c.codePage << " " << Hex(c.bytes);
}

TEST(CodePageConversion, FollowsTheWindowsBufferRules)
{
    // -1 takes the text up to and with its terminator.
    char16_t wide[8];
    std::fill(std::begin(wide), std::end(wide), u'#');
    EXPECT_EQ(MultiByteToWide(1252, "ab", -1, wide, 8), 3);
    EXPECT_EQ(std::u16string(wide, 3), std::u16string(u"ab\0", 3));
    // Size 0 asks for the count.
    EXPECT_EQ(MultiByteToWide(932, "\x82\xA0x", 3, nullptr, 0), 2);
    EXPECT_EQ(WideToMultiByte(932, u"あx", 2, nullptr, 0), 3);
    // Too small: 0, and nothing written past the buffer.
    std::fill(std::begin(wide), std::end(wide), u'#');
    EXPECT_EQ(MultiByteToWide(1252, "abcd", 4, wide, 3), 0);
    EXPECT_EQ(wide[3], u'#');
    char narrow[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(WideToMultiByte(932, u"あい", 2, narrow, 3), 0);
    EXPECT_EQ(narrow[3], '#');
    // Empty text, unknown code page.
    EXPECT_EQ(MultiByteToWide(1252, "x", 0, wide, 8), 0);
    EXPECT_EQ(MultiByteToWide(12345, "x", 1, wide, 8), 0);
    EXPECT_FALSE(platform::IsCodePageAvailable(12345));
}

TEST(CodePageConversion, Utf8RoundTripsAndReplacesMalformedInput)
{
    const std::u16string text = u"Zentag ラベル \U0001F600 é";
    EXPECT_EQ(platform::Utf8ToUtf16(platform::Utf16ToUtf8(text)), text);
    EXPECT_EQ(platform::Utf16ToUtf8(u"\u00E9"), "\xC3\xA9");
    EXPECT_EQ(Hex(platform::Utf8ToUtf16("a\xC3")), Hex(u"a\uFFFD"));
    EXPECT_EQ(Hex(platform::Utf8ToUtf16("\xC0\xAF")), Hex(u"\uFFFD\uFFFD"));           // overlong
    EXPECT_EQ(Hex(platform::Utf8ToUtf16("\xED\xA0\x80")), Hex(u"\uFFFD\uFFFD\uFFFD")); // surrogate
}

TEST(CodePageConversion, EightBitTextIsUtf8WhenMarkedOrWellFormedBeyondAscii)
{
    struct TextCase {
        uint32_t ansiCodePage;
        std::string bytes;
        std::u16string text;
    };
    const TextCase cases[] = {
        {1252, "Caf\xC3\xA9", u"Caf\u00E9"},
        {932, "\xE6\xBC\xA2\xE5\xAD\x97", u"\u6F22\u5B57"},
        {1252, "\xF0\x9F\x98\x80", u"\U0001F600"},
        {1252,
         "\xEF\xBB\xBF"
         "abc",
         u"abc"}, // the mark is dropped
        {1252, "\xEF\xBB\xBF", u""},
        {1252, "\xEF\xBB\xBF\xE9", u"\uFFFD"}, // marked: UTF-8 even when malformed
        {932, "\xEF\xBB\xBF\x8A\xBF", u"\uFFFD\uFFFD"},
        {1252, "plain", u"plain"},
        {932, "\x8A\xBF\x8E\x9A", u"\u6F22\u5B57"}, // Shift_JIS is not UTF-8
        {1252, "Caf\xE9", u"Caf\u00E9"},
        {1252, "\xC3\xA9\xE9", u"\u00C3\u00A9\u00E9"},           // one stray byte: all ANSI
        {1252, "a\xE6\xBC", u"a\u00E6\u00BC"},                   // cut short at the end
        {1252, "\xC0\xAF", u"\u00C0\u00AF"},                     // overlong
        {1252, "\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},           // a surrogate
        {1252, "\xF4\x90\x80\x80", u"\u00F4\u0090\u20AC\u20AC"}, // past U+10FFFF
        {1252, "\xEF\xBB", u"\u00EF\u00BB"},                     // not the whole mark
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(platform::EightBitTextToWide(c.ansiCodePage, c.bytes)), Hex(c.text)) << Hex(c.bytes);
}

// Decodes `bytes` through the piecewise decoder, `piece` bytes at a time, as the
// CSV reader does: undecoded bytes carried to the front of the next piece, and the
// whole text again from its first byte when the decoder asks for it.
std::u16string DecodeInPieces(uint32_t ansiCodePage, const std::string& bytes, size_t piece)
{
    platform::EightBitTextDecoder decoder(ansiCodePage);
    std::u16string text;
    std::string pending;
    for (size_t at = 0;;) {
        const size_t take = std::min(piece, bytes.size() - at);
        pending += bytes.substr(at, take);
        at += take;
        const bool last = take == 0;
        std::u16string out(pending.size(), u'#');
        size_t used = 0;
        const size_t units =
            decoder.Decode(reinterpret_cast<const uint8_t*>(pending.data()), pending.size(), last, out.data(), used);
        if (decoder.MustRestart()) {
            decoder.Restart();
            text.clear();
            pending.clear();
            at = 0;
            continue;
        }
        EXPECT_LE(pending.size() - used, 3u);
        text += out.substr(0, units);
        pending.erase(0, used);
        if (last) return text;
    }
}

TEST(CodePageConversion, EightBitTextDecodesInPiecesAsItDoesWhole)
{
    const std::string ascii(50, 'a');
    const struct {
        uint32_t ansiCodePage;
        std::string bytes;
    } cases[] = {
        {1252, "Caf\xC3\xA9 " + ascii + "\xE6\xBC\xA2\xF0\x9F\x98\x80"},
        {1252, ascii + "\xC3\xA9" + ascii + "\xE9"}, // proves not UTF-8 late
        {932, ascii + "\xE6\xBC\xA2\x8A\xBF\x8E\x9A" + ascii},
        {932, "\xEF\xBB\xBF\x8A\xBF" + ascii + "\xE6\xBC"}, // marked: malformed is U+FFFD
        {932, "\x8A\xBF\x81\x5B\x82\x0A\x82"},              // pairs, a lead before a line feed and at the end
        {54936, "a\x81\x30\x81\x30\xD6\xD0\x90\x30\x81\x30\x81\x30\x81"},
        {936, "\xD6\xD0\x81\x30\x81\x30\xFF"},
        {1252, "\xEF\xBB"},
        {1252, "ab"},
        {1252, ""},
        {1252, ascii + "\xED\xA0\x80"},
    };
    for (const auto& c : cases) {
        const std::string whole = Hex(platform::EightBitTextToWide(c.ansiCodePage, c.bytes));
        for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{7}, size_t{64}, size_t{4096}})
            EXPECT_EQ(whole, Hex(DecodeInPieces(c.ansiCodePage, c.bytes, piece))) << Hex(c.bytes) << " by " << piece;
    }
}

TEST(CodePageConversion, KeepsAsciiStructureAsEveryByteDecodes)
{
    // What the decoding of each byte alone shows, for every single-byte page:
    // ASCII decodes as itself, and no other byte decodes into ASCII but as '?'.
    for (uint32_t cp : {874u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u}) {
        if (!platform::IsCodePageAvailable(cp)) continue;
        bool keeps = true;
        for (unsigned b = 0; b < 256; ++b) {
            const char byte[1] = {static_cast<char>(b)};
            char16_t unit = 0;
            ASSERT_EQ(MultiByteToWide(cp, byte, 1, &unit, 1), 1) << cp << " byte " << b;
            if (b < 0x80 ? unit != b : unit < 0x80 && unit != u'?') keeps = false;
        }
        EXPECT_EQ(platform::KeepsAsciiStructure(cp), keeps) << cp;
    }
    EXPECT_TRUE(platform::KeepsAsciiStructure(1252));
}

TEST(CodePageConversion, AUnitEncoderGivesWhatTheWholeTextConversionGives)
{
    // ASCII first, as a name is encoded (the encoder may answer it before it has
    // a table), then units beyond it, which need the table.
    const char16_t beyond[] = {u'\u00E9', u'\u20AC', u'\u3042', u'\u4E2D', u'\uAC00', u'\u0E01', u'\uFFFD'};
    for (uint32_t cp :
         {874u, 932u, 936u, 949u, 950u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u, 54936u}) {
        if (!platform::IsCodePageAvailable(cp)) continue;
        const platform::UnitEncoder encoder(cp);
        std::u16string units;
        for (char16_t u = 0; u < 0x80; ++u) units += u;
        units.append(std::begin(beyond), std::end(beyond));
        for (const char16_t u : units) {
            uint8_t mine[4] = {};
            const int n = encoder.Encode(u, mine);
            char theirs[8] = {};
            const int m = WideToMultiByte(cp, &u, 1, theirs, sizeof theirs);
            ASSERT_EQ(n, m) << cp << " unit " << static_cast<unsigned>(u);
            EXPECT_EQ(0, std::memcmp(mine, theirs, static_cast<size_t>(n)))
                << cp << " unit " << static_cast<unsigned>(u);
        }
        EXPECT_NE(platform::UnitEncoder(cp).LookupTable().lengths, nullptr) << cp;
    }
}

TEST(CodePageConversion, KnowsTheLeadBytes)
{
    struct LeadCase {
        uint32_t codePage;
        uint8_t byte;
        bool lead;
    };
    const LeadCase cases[] = {
        {932, 0x80, false}, {932, 0x81, true},  {932, 0x9F, true},   {932, 0xA0, false}, {932, 0xDF, false},
        {932, 0xE0, true},  {932, 0xFC, true},  {932, 0xFD, false},  {936, 0x80, false}, {936, 0x81, true},
        {936, 0xFE, true},  {936, 0xFF, false}, {1252, 0x81, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::IsLeadByte(c.codePage, c.byte), c.lead) << c.codePage << " " << int(c.byte);
}

} // namespace
