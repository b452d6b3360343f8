// Scanning of layout texts: commas and token ends as escapes and quotes leave
// them, date/time tokens, Num fields resolved to their third part with the first
// field's marks, and the date/time field of a token's inner text.
#include "layout/objects/CnvLyfText.h"
#include "layout/objects/DateTimeField.h"
#include "layout/LayoutObjects.h"

#include "platform/text/CodePage.h"

#include <gtest/gtest.h>

namespace {

// Turns the UTF-8 literals of the cases into the UTF-16 strings that the scanners and the
// date/time parser take.
std::u16string U(const char* utf8) { return platform::Utf8ToUtf16(utf8); }

// A backslash hides the character after it, so an escaped comma is not a separator, while "\\" is
// a pair that hides nothing further.
TEST(TextScanTest, FindCommaPassesOverEscapedCommasAndBackslashes)
{
    struct Case {
        const char* text;
        size_t start;
        size_t comma;
    };
    // When no comma is left, the text's length comes back, even for a start past the end: "a,b"
    // from 5 gives 3. In R"(a\\\,b,c)" the pair at 1–2 and the escape at 3–4 leave the comma at 6.
    const Case cases[] = {
        {"a,b", 0, 1},         {"a,b,c", 2, 3}, {R"(a\,b,c)", 0, 4}, {R"(a\\,b)", 0, 3}, // "\\" is one backslash: the comma after it counts
        {R"(a\b,c)", 0, 3}, // any other backslash skips only itself
        {R"(a\\\,b,c)", 0, 6}, {"abc", 0, 3},   {"", 0, 0},          {R"(\)", 0, 1},     {"a,b", 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.comma, CTextScan::FindComma(U(c.text), c.start));
    }
}

// The result is the index of the first "}}" from start, or -1 when there is none.
TEST(TextScanTest, FindTokenEndSkipsQuotedBraces)
{
    struct Case {
        const char* text;
        size_t start;
        int64_t end;
    };
    // A "}}" is passed over only when a quote stands right before it and right after it. In
    // "'}}}'" the pair at 1 is followed by a brace, not a quote, so 1 comes back. "a}}" from 2
    // sees a single brace and gives -1.
    const Case cases[] = {
        {"ab}}", 0, 2}, {"'}}'x}}", 0, 5}, {"x'}}y}}", 0, 2}, // quoted on one side only
        {"x}}'", 0, 1}, {"'}}'", 0, -1},   {"}}}", 0, 0},     {"'}}}'", 0, 1},
        {"a}}", 2, -1}, {"abc", 0, -1},    {"", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.end, CTextScan::FindTokenEnd(U(c.text), c.start));
    }
}

// A token needs "{{Date," or "{{Time," exactly at the given position (case counts, and the comma
// is required) and an unquoted "}}" somewhere later.
TEST(TextScanTest, DateTimeTokensNeedTheirExactOpeningAndAClose)
{
    struct Case {
        const char* text;
        size_t at;
        bool token;
    };
    // A lone "}" does not close the token, but a later "}}" does. A quoted "'}}'" never closes it.
    // A position past the text's end is no token.
    const Case cases[] = {
        {"{{Date,%Y}}", 0, true},  {"{{Time,%H}}", 0, true},    {"x{{Date,a}}", 1, true},
        {"x{{Date,a}}", 0, false}, {"{{Date,%Y}x}}", 0, true},  {"{{date,%Y}}", 0, false},
        {"{{Date %Y}}", 0, false}, {"{{Date}}", 0, false},      {"{{Date,%Y", 0, false},
        {"{{Date,%Y}", 0, false},  {"{{Date,%Y'}}'", 0, false}, {"{{Num,1,1,2,3}}", 0, false},
        {"{{Date,", 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.token, CTextScan::IsDateTimeToken(U(c.text), c.at));
    }
}

// Each complete field "{{Num,a,b,c,d}}" is replaced by its third part c. start and end bound only
// the first field in the resolved text, with end exclusive.
TEST(TextScanTest, NumFieldsBecomeTheirThirdPartAndTheFirstIsMarked)
{
    struct Case {
        const char* text;
        const char* resolved;
        int32_t start, end;
    };
    // "Price{{Num,1,1,0001,x}}pcs": "Price" is 5 characters long, so "0001" spans 5 to 9. An empty
    // third part still counts as a field, with start equal to end. Quotes around braces are
    // removed in the text outside fields, and doubled quotes are halved.
    const Case cases[] = {
        {"Price{{Num,1,1,0001,x}}pcs", "Price0001pcs", 5, 9},
        {"A{{Num,1,1,5,x}}B{{Num,2,2,6,y}}C", "A5B6C", 1, 2},
        {"{{Num,1,1,42,x}}", "42", 0, 2},
        {"no field", "no field", -1, -1},
        {"", "", -1, -1},
        {"{{Num,1,1,,x}}z", "z", 0, 0},
        // Escapes stay for the writer; an escaped comma belongs to its part.
        {R"(a\,b{{Num,1\,2,1,p\,3,x}})", R"(a\,bp\,3)", 4, 8},
        {"'{{'x'}}'", "{{x}}", -1, -1},
        {"{{Num,1,1,'{{'5,x}}", "{{5", 0, 3},
        // Quotes are resolved in each piece once: the marks stay on the third part.
        {"''{{''{{Num,1,1,5,x}}", "'{{'5", 4, 5},
        // Without all four commas and the close there is no field.
        {"a{{Num,1,2}}b", "a{{Num,1,2}}b", -1, -1},
        {"a{{Num,1,1,5,x", "a{{Num,1,1,5,x", -1, -1},
        {"a{{Num,1,1,5,x'}}'", "a{{Num,1,1,5,x}}", -1, -1},
        {"a{{Num,1,1,5,x}}b{{Num,1,2}}", "a5b{{Num,1,2}}", 1, 2},
        {"{{num,1,1,5,x}}", "{{num,1,1,5,x}}", -1, -1},
    };
    // Parsing must agree with the Num flag the format section gets, which is checked here through
    // HasNumField.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CTextScan::NumFieldText r = CTextScan::ParseNumFields(U(c.text));
        EXPECT_EQ(U(c.resolved), r.text);
        EXPECT_EQ(c.start, r.start);
        EXPECT_EQ(c.end, r.end);
        EXPECT_EQ(c.start >= 0, r.HasField());
        EXPECT_EQ(c.start >= 0, CLayoutObjects().HasNumField(U(c.text))) << "the format section's Num flag";
    }
}

// A format must match a listed one exactly. Any other string, even one with a trailing slash or
// different letter case, gets 0x10, the code of "%Y/%m/%d". Some formats share a code: the
// Japanese hour-minute forms share one with "%I:%M%p" and "%H:%M".
TEST(DateTimeFieldTest, EveryListedFormatHasItsCode)
{
    struct Case {
        const char* format;
        uint16_t code;
    };
    // These formats come from a ported list, so the strings stay as they are.
    const Case cases[] = {
        {"%Y/%m/%d", 0x10},
        {"%y/%m/%d", 0x11},
        {"%#m/%#d/%y", 0x15},
        {"%Y年%#m月%#d日", 0x28},
        {"%m/%d/%y", 0x3e},
        {"%b%#d%Y", 0x16},
        {"%B%d%Y", 0x17},
        {"%d%B%y", 0x18},
        {"%d%b%y", 0x19},
        {"%I:%M%p", 0x1f},
        {"%H:%M", 0x20},
        {"%d%m%Y", 0x12},
        {"%y-%m-%d", 0x13},
        {"%Y-%m-%d", 0x2c},
        {"%#m/%#d/%Y", 0x33},
        {"%d/%m/%Y", 0x1a},
        {"%d/%m/%y", 0x1c},
        {"%d-%m-%Y", 0x1b},
        {"%d-%m-%y", 0x1e},
        {"%d%m%y", 0x1d},
        {"%I:%M", 0x21},
        {"%D1", 0x31},
        {"%D2", 0x32},
        {"%T", 0x39},
        {"%P%I時", 0x36},
        {"%H時", 0x34},
        {"%p%I", 0x38},
        {"%I%p", 0x37},
        {"%H", 0x35},
        {"%P%#I時%#M分", 0x1f},
        {"%#H時%#M分", 0x20},
        {"%y年%#m月%#d日", 0x29},
        {"%Y%#m%#d", 0x2a},
        {"%y%#m%#d", 0x2b},
        {"%Y年%#m月", 0x3a},
        {"%y年%#m月", 0x3b},
        {"%Y%#m", 0x3c},
        {"%y%#m", 0x3d},
        // Not listed.
        {"%Q", 0x10},
        {"", 0x10},
        {"%h:%m", 0x10},
        {"%Y/%m/%d/", 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(c.code, DateTimeField::FormatCode(U(c.format)));
    }
}

// The inner text is "format,offset". The offset letter picks a slot: y/Y gives 0, m gives 1, w/W
// gives 2, d/D gives 3, h/H gives 4, and M gives 5. A minus sign sets the sign word and leaves the
// magnitude in the slot.
TEST(DateTimeFieldTest, InnerTextGivesFormatSignAndOffsetSlot)
{
    constexpr uint16_t N = DateTimeField::kNoOffset;
    struct Case {
        const char* inner;
        DateTimeField field;
    };
    // The format is matched after some characters are dropped: "%d.%m.%Y" gets the code of
    // "%d%m%Y", and the quoted, spaced form that of "%Y-%m-%d". An offset is kept only for
    // magnitudes 1 to 999; spaces, a "+" and trailing characters around the digits are tolerated.
    const Case cases[] = {
        {"%Y/%m/%d,d5", {0x10, 0, {N, N, N, 5, N, N}}},
        {"%H:%M,M-30", {0x20, 1, {N, N, N, N, N, 30}}},
        {"%d.%m.%Y", {0x12, 0, {N, N, N, N, N, N}}},
        {"' %Y - %m - %d '", {0x2c, 0, {N, N, N, N, N, N}}},
        {R"(%I:%M\,%p)", {0x1f, 0, {N, N, N, N, N, N}}},
        {"%Y年%#m月", {0x3a, 0, {N, N, N, N, N, N}}},
        {"%d/%m/%Y,y999", {0x1a, 0, {999, N, N, N, N, N}}},
        {"%d/%m/%Y,Y-1", {0x1a, 1, {1, N, N, N, N, N}}},
        {"%H,m 7", {0x35, 0, {N, 7, N, N, N, N}}},
        {"%H,W3", {0x35, 0, {N, N, 3, N, N, N}}},
        {"%H,w3", {0x35, 0, {N, N, 3, N, N, N}}},
        {"%H,D3", {0x35, 0, {N, N, N, 3, N, N}}},
        {"%H,h+12x", {0x35, 0, {N, N, N, N, 12, N}}},
        {"%H,H-2", {0x35, 1, {N, N, N, N, 2, N}}},
        {"%d-%m-%y,d-999", {0x1e, 1, {N, N, N, 999, N, N}}},
        // No valid offset: six empty slots and no sign.
        {"%Y/%m/%d,d0", {0x10, 0, {N, N, N, N, N, N}}},
        {"%Y/%m/%d,d-0", {0x10, 0, {N, N, N, N, N, N}}},
        {"%Y/%m/%d,d1000", {0x10, 0, {N, N, N, N, N, N}}},
        {"%Y/%m/%d,d-1000", {0x10, 0, {N, N, N, N, N, N}}},
        {"%Y/%m/%d,d99999999999", {0x10, 0, {N, N, N, N, N, N}}},
        {"%Y/%m/%d,x5", {0x10, 0, {N, N, N, N, N, N}}},
        {"%Y/%m/%d,-d5", {0x10, 0, {N, N, N, N, N, N}}},
        {"%Y/%m/%d,d", {0x10, 0, {N, N, N, N, N, N}}},
        {"%Y/%m/%d,dx5", {0x10, 0, {N, N, N, N, N, N}}},
        {"%y/%m/%d,", {0x11, 0, {N, N, N, N, N, N}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inner);
        EXPECT_EQ(c.field, DateTimeField::Parse(U(c.inner)));
    }
}

// The record is laid out as: opening word, format code, sign word, 19 copies of the given
// argument, the six slots, then the closing word (1+1+1+19+6+1 = 29).
TEST(DateTimeFieldTest, RecordIs29Words)
{
    // The field is built by hand with the same values that the converted label's date record
    // carries.
    const DateTimeField field{0x20, 1, {0x1000, 0x1000, 0x1000, 0x1000, 0x1000, 30}};
    const std::array<uint16_t, 29> expected = {0xF750, 0x0020, 0x0001, 0x1420, 0x1420, 0x1420, 0x1420, 0x1420,
                                               0x1420, 0x1420, 0x1420, 0x1420, 0x1420, 0x1420, 0x1420, 0x1420,
                                               0x1420, 0x1420, 0x1420, 0x1420, 0x1420, 0x1420, 0x1000, 0x1000,
                                               0x1000, 0x1000, 0x1000, 0x001E, 0xF751};
    EXPECT_EQ(expected, field.Record(0x1420));
}

} // namespace
