/*
 * Table-driven checks of the string helpers: each row pairs an input with its expected output, and
 * a failing row is tagged with its input. The helpers split a comma list with quoted items and
 * trim a set of characters, with or without writing to the debug log. Others group digits with
 * commas in a seven-wide field, replace text repeatedly, convert UTF-8 to UTF-16 with replacement
 * characters and escape control bytes. The rest compare with ASCII-only case folding and read a
 * leading integer clamped to 32 bits. Only the trim tests use the UtilitiesTest fixture, and the
 * second of them reads its debug log.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "UtilitiesFixture.h"
#include "common/StringUtils.h"

namespace {

using Items = std::vector<std::string>;

// A quoted item runs to its closing quote and may hold commas, and anything after that quote up to
// the next comma is dropped: the row with junk after a.rpk gives just a.rpk and b.rpk. Blanks are
// kept, every comma yields an item (so an empty list gives one empty item), and an unclosed quote
// drops everything from the quote onward.
TEST(SplitFileList, QuotesCommasAndEmptyItems)
{
    struct Case {
        const char* list;
        Items items;
    } cases[] = {
        {"a.rpk,b.tq3", {"a.rpk", "b.tq3"}},
        {"\"x,y.rpk\",z.tq3", {"x,y.rpk", "z.tq3"}},
        {"a.rpk,,b.rpk", {"a.rpk", "", "b.rpk"}},
        {"a.rpk,", {"a.rpk", ""}},
        {"a.rpk, b.rpk", {"a.rpk", " b.rpk"}},
        {"", {""}},
        {",", {"", ""}},
        {"\"a.rpk\"", {"a.rpk"}},
        {"\"a.rpk\" junk ,b.rpk", {"a.rpk", "b.rpk"}},
        {"\"a.rpk\" no comma after", {"a.rpk"}},
        {"a.rpk,\"unclosed", {"a.rpk"}},
        {"\"unclosed,b.rpk", {}},
        {"\"\",b", {"", "b"}},
        {"\"a\",", {"a", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitFileList(c.list), c.items) << c.list;
}

using TrimTest = UtilitiesTest;

// Both forms give the same result. A value made only of trimmable characters comes back as it was,
// so ' ' keeps its quotes, while xxaxx loses every x at both ends; an empty set leaves the text
// alone.
TEST_F(TrimTest, TrimsBothEndsAndKeepsAllTrimmableValues)
{
    struct Case {
        const char* in;
        const char* chars;
        const char* out;
    } cases[] = {
        {"'C:\\x.rpk' ", "\"' ", "C:\\x.rpk"}, {"' '", "\"' ", "' '"}, {"", "\"' ", ""},    {"\"a b\"", "\"", "a b"},
        {"  mid dle  ", " ", "mid dle"},       {"abc", "", "abc"},     {"xxaxx", "x", "a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrimString(c.in, c.chars), c.out) << c.in;
        EXPECT_EQ(TrimStringSilent(c.in, c.chars), c.out) << c.in;
    }
    // The silent form accepts a null character set and returns the text unchanged.
    EXPECT_EQ(TrimStringSilent("abc", nullptr), "abc");
}

TEST_F(TrimTest, OnlyTheLoggedFormWritesTheValue)
{
    // With the debug switch on, the logging form writes the value before and after trimming to
    // log.txt in the debug folder; the silent form must leave no trace of its value there.
    EnableDebugSwitch();
    TrimString("\"visible\"", "\"");
    TrimStringSilent("\"secret\"", "\"");
    std::string log = Root().ReadFile(DebugFolder() + "/log.txt");
    EXPECT_NE(log.find("   Trimmed Before = \"visible\"\n"), std::string::npos) << log;
    EXPECT_NE(log.find("   Trimmed After  = visible\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
}

// The number is right-aligned in seven characters and never cut: 1234567 needs nine characters and
// comes back as 1,234,567. A minus sign counts toward the width, so -999 gets three blanks, and
// INT_MIN is grouped without overflow.
TEST(FormatThousands, GroupsDigitsAndPadsToSeven)
{
    struct Case {
        int n;
        const char* text;
    } cases[] = {
        {0, "      0"},
        {999, "    999"},
        {1000, "  1,000"},
        {1234, "  1,234"},
        {999999, "999,999"},
        {1234567, "1,234,567"},
        {-1234, " -1,234"},
        {-999, "   -999"},
        {INT_MAX, "2,147,483,647"},
        {INT_MIN, "-2,147,483,648"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatThousands(c.n), c.text) << c.n;
}

// After each replacement the search resumes past the inserted text. So aaa with a turned into aa
// gives six a's instead of looping, and aaaa with aa finds two matches and gives bb. An empty
// search text leaves the string as it is.
TEST(ReplaceAll, ReplacesOnAfterEachReplacement)
{
    struct Case {
        const char* s;
        const char* from;
        const char* to;
        const char* out;
    } cases[] = {
        {"a.exe", ".exe", ".ini", "a.ini"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"/t/beb1.tmp", ".tmp", "_tmp/", "/t/beb1_tmp/"},
        {"abc", "", "x", "abc"},
        {"abab", "ab", "", ""},
        {"aaaa", "aa", "b", "bb"},
        {"xyz", "q", "r", "xyz"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplaceAll(c.s, c.from, c.to), c.out) << c.s;
}

// Valid sequences of two to four bytes convert, the four-byte one to a surrogate pair. Each bad
// sequence becomes one U+FFFD: a stray continuation byte, a sequence cut off at the end, the
// overlong two-byte form, an encoded surrogate and a value past U+10FFFF.
TEST(Utf8ToWide, ConvertsAndReplacesInvalidSequences)
{
    struct Case {
        const char* name;
        std::string in;
        std::u16string out;
    } cases[] = {
        {"empty", "", u""},
        {"ascii", "abc", u"abc"},
        {"two bytes", "\xC3\xA9", u"\u00E9"},
        {"three bytes", "\xE3\x83\x86", u"\u30C6"},
        {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"lone continuation", "a\x80z", u"a\uFFFDz"},
        {"truncated", "a\xE3\x83", u"a\uFFFD"},
        {"overlong", "\xC0\xAF", u"\uFFFD"},
        {"surrogate", "\xED\xA0\x80", u"\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToWide(c.in), c.out) << c.name;
}

// Bytes below 0x20 and 0x7F become visible escapes: tab, CR and LF as \t, \r and \n, and the rest
// as \x followed by two hex digits. Bytes from 0x80 up pass unchanged, so UTF-8 and code page 932
// text survive, and a backslash is not doubled.
TEST(EscapeControlCharacters, EscapesControlBytesAndKeepsEveryOtherByte)
{
    const struct {
        const char* what;
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain", "Tarvell HX-5170K", "Tarvell HX-5170K"},
        {"retitles the terminal", "\x1b]0;owned\x07name", "\\x1b]0;owned\\x07name"},
        {"forges a line", "font\r\nSucceeded.\n", "font\\r\\nSucceeded.\\n"},
        {"tab", "a\tb", "a\\tb"},
        {"NUL inside", std::string("a\0b", 3), "a\\x00b"},
        {"last C0 and DEL", "\x1f\x7f", "\\x1f\\x7f"},
        {"blank and tilde stay", " ~", " ~"},
        {"a backslash stays", "C:\\x1b", "C:\\x1b"},
        {"UTF-8", "Caf\xc3\xa9 \xe6\x97\xa5", "Caf\xc3\xa9 \xe6\x97\xa5"},
        // Code 932 text: lead bytes 0x81-0x9F and 0xE0-0xFC, trail bytes 0x40 up.
        {"code page 932", "\x83\x65\x83\x58\x83\x67 \x9b\x40", "\x83\x65\x83\x58\x83\x67 \x9b\x40"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeControlCharacters(c.text), c.shown) << c.what;
}

// Only A-Z and a-z fold. @ and [ differ from ` and { by 0x20, as a letter's two cases do, yet they
// stay unequal. UTF-8 letters compare byte for byte, strings of different lengths are unequal in
// both orders, and embedded NULs are compared like any other byte.
TEST(EqualsNoCase, FoldsAsciiLettersOnly)
{
    const struct {
        std::string a;
        std::string b;
        bool equal;
    } cases[] = {
        {"Basic", "basic", true},
        {"NEGOTIATE", "Negotiate", true},
        {"Passport1.4", "PASSPORT1.4", true},
        {"", "", true},
        {"Basic", "Basi", false},
        {"Basi", "Basic", false},
        {"Basic", "", false},
        {"[", "{", false}, // neighbours of the letters do not fold
        {"@", "`", false},
        {"\xC3\x89", "\xC3\xA9", false},
        {"\xC3\xA9", "\xC3\xA9", true},
        {std::string("a\0b", 3), std::string("A\0B", 3), true}, // every byte is compared
        {std::string("a\0b", 3), std::string("a\0c", 3), false},
    };
    for (const auto& c : cases) EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal) << c.a << " ~ " << c.b;
}

// The first column uses the default set of skipped leading characters, which here includes
// newline, CR, VT and FF; the second passes only blank and tab, so those rows read 0. One sign is
// allowed, directly before the digits, so +-5 and - 5 give 0. Values beyond the int32 range clamp
// to INT32_MAX or INT32_MIN, however many digits follow.
TEST(LeadingNumber, ReadsBlanksSignDigitsAndHoldsTheValueTo32Bits)
{
    const struct {
        const char* text;
        int32_t value;         // with the C library's blanks
        int32_t blanksAndTabs; // with only blanks and tabs skipped
    } cases[] = {
        {"0", 0, 0},
        {"105", 105, 105},
        {"-85", -85, -85},
        {"+7", 7, 7},
        {"", 0, 0},
        {"abc", 0, 0},
        {"-", 0, 0},
        {"+-5", 0, 0},
        {"12abc", 12, 12},
        {"-90x", -90, -90},
        {" -90", -90, -90},
        {"\t 42", 42, 42},
        {"\n42", 42, 0},
        {"\r\v\f42", 42, 0},
        {"- 5", 0, 0},
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", 2147483647, 2147483647},
        {"-2147483648", INT32_MIN, INT32_MIN},
        {"-2147483649", INT32_MIN, INT32_MIN},
        {"99999999999", 2147483647, 2147483647},
        {"-99999999999", INT32_MIN, INT32_MIN},
        {"99999999999999999999999999999999", 2147483647, 2147483647},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LeadingNumber(c.text), c.value) << '"' << c.text << '"';
        EXPECT_EQ(LeadingNumber(c.text, " \t"), c.blanksAndTabs) << '"' << c.text << '"';
    }
}

} // namespace
