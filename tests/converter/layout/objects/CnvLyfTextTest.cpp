// The records of a layout text in a 203 dpi build: character codes, escapes, line
// breaks with their fresh line/font record, date/time records, the marks of the
// first Num field, the language modes, and the objects section's room near its
// bound. Expected words are written out by hand from the printer codes: in the Latin
// mode an ASCII character c is 0x1400 + c.
#include "ObjectsTestSupport.h"

#include "layout/objects/CnvLyfText.h"
#include "core/ConverterState.h"
#include "layout/LayoutObjects.h"

#include <gtest/gtest.h>

namespace {

using objtest::Join;
using objtest::Words;

using TextWriterTest = objtest::ObjectsFixture;

// Latin-mode codes of ASCII text.
Words Codes(const std::string& ascii)
{
    Words out;
    for (const char c : ascii) out.push_back(static_cast<uint16_t>(0x1400 + static_cast<uint8_t>(c)));
    return out;
}

const Words kOpen = {0xF760, 0x06F1, 0x1000, 0xF762, 0x1431, 0xF763};
const Words kClose = {0xF761};
const Words kBreak = {0xF70E};
// The line/font record of the texts below (Varnholt, 30 units of 1/203 inch).
const Words kLineFont = {0xF710, 30, 3, 0x0011, 0, 30, 0, 0xF711};

// A date/time record with Latin spaces.
Words DateRecord(uint16_t code, uint16_t negative, std::array<uint16_t, 6> slots, uint16_t space = 0x1420)
{
    Words out = {0xF750, code, negative};
    out.insert(out.end(), 19, space);
    out.insert(out.end(), slots.begin(), slots.end());
    out.push_back(0xF751);
    return out;
}

constexpr uint16_t N = 0x1000;

class TextRecords : public TextWriterTest {
protected:
    // The records of a layout text whose Text line is `text`; the objects section
    // holds `before` bytes when the text begins.
    Words Records(const std::string& text, uint64_t before = 0)
    {
        CLyfFile layout =
            Open("[Template]\nUnit=203\nTextNum=1\n[Text1]\nFont=Varnholt,0,0,0,0,0,30,0\nText=" + text + "\n");
        return Written([&](CTq3File& f) { CLayoutObjects().WriteTextRecords(layout, f, 0, 0); }, before);
    }
};

TEST_F(TextRecords, CharactersEscapesTokensAndFields)
{
    struct Case {
        const char* text;
        Words words;
    };
    const Case cases[] = {
        {"", {}},
        {"Price{{Num,1,1,0001,x}}pcs", Join({Codes("Price"), kOpen, Codes("0001"), kClose, Codes("pcs")})},
        {"{{Num,1,1,42,x}}", Join({kOpen, Codes("42"), kClose})},
        // Only the first field is marked.
        {"A{{Num,1,1,5,x}}B{{Num,2,2,6,y}}C", Join({Codes("A"), kOpen, Codes("5"), kClose, Codes("B6C")})},
        // Escapes: comma, backslash, line break with a fresh line/font record; any
        // other pair and a backslash at the end stand for nothing.
        {R"(a\,b\\c\nd)", Join({Codes("a,b\\c"), kBreak, kLineFont, Codes("d")})},
        {R"(x\qy)", Codes("xy")},
        {R"(end\)", Codes("end")},
        {"a'{{'x'}}'", Codes("a{{x}}")},
        // The profile reader strips one pair of enclosing quotes first.
        {"\"'{{'x'}}'\"", Codes("{{x}}")},
        {"'{{'x'}}'", Codes("{{'x'}}")},
        // Quoted braces are literal for date and time tokens too: they neither open
        // nor close one.
        {"x'{{'Date,%Y/%m/%d'}}'y", Codes("x{{Date,%Y/%m/%d}}y")},
        {"'{{'Time,%H:%M}}", Codes("{{Time,%H:%M}}")},
        {"{{Date,%Y/%m/%d'}}'", Codes("{{Date,%Y/%m/%d}}")},
        {"{{Date,%H'}}'x}}", DateRecord(0x10, 0, {N, N, N, N, N, N})},
        // A backslash before a character above U+007F is no escape, whatever its low
        // byte (',' '\' 'n' '0' here): the pair stands for nothing.
        {"a\\Ĭb\\Ŝc\\Ůd\\‰e", Codes("abcde")},
        // Date and time tokens.
        {"{{Date,%Y/%m/%d,d5}}", DateRecord(0x10, 0, {N, N, N, 5, N, N})},
        {"T{{Time,%H:%M,M-30}}!", Join({Codes("T"), DateRecord(0x20, 1, {N, N, N, N, N, 30}), Codes("!")})},
        {"{{Date,%d.%m.%Y}}{{Date,%Q,x5}}",
         Join({DateRecord(0x12, 0, {N, N, N, N, N, N}), DateRecord(0x10, 0, {N, N, N, N, N, N})})},
        // The format ends at the first brace; the token at its closing pair.
        {"{{Date,%H}x}}y", Join({DateRecord(0x35, 0, {N, N, N, N, N, N}), Codes("y")})},
        {"{{Date,%Y", Codes("{{Date,%Y")},
        {"{{Time,%H}", Codes("{{Time,%H}")},
        // A line break inside the marked field ends the field and the text.
        {R"({{Num,1,1,12\n34,x}}zz)", Join({kOpen, Codes("12"), kClose})},
        {R"(a\n{{Num,1,1,5,x}})", Join({Codes("a"), kBreak, kLineFont, kOpen, Codes("5"), kClose})},
        // Marks stay paired: an empty third part, a backslash that swallows the
        // field's first character, a token that reaches into the field.
        {"x{{Num,1,1,,y}}z", Join({Codes("x"), kOpen, kClose, Codes("z")})},
        {R"(a\{{Num,1,1,5,x}}b)", Join({Codes("a"), kOpen, kClose, Codes("b")})},
        // The field's quoted braces are literal: they do not close the token before it.
        {"x{{Date,%Y{{Num,1,1,'}}',z}}", Join({Codes("x{{Date,%Y"), kOpen, Codes("}}"), kClose})},
        // Quotes resolved in the text before the field still print as braces.
        {"''{{''{{Num,1,1,5,x}}", Join({Codes("{{"), kOpen, Codes("5"), kClose})},
        // Not a field: printed as written, unmarked.
        {"a{{Num,1,2}}b", Codes("a{{Num,1,2}}b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.words, Records(c.text));
    }
}

TEST_F(TextRecords, CodesFollowTheLanguageMode)
{
    struct Case {
        CCnvChar::LanguageMode mode;
        uint16_t codePage;
        const char* text;
        Words words;
    };
    const Case cases[] = {
        {CCnvChar::Latin, 1252, R"(é€\\)", {0x1B29, 0x1A20, 0x145C}},
        {CCnvChar::Latin, 1250, "ł", {0x1753}},
        {CCnvChar::Japanese, 1252, R"(あA\\漢)", {0x2422, 0x1441, 0x153D, 0x3441}},
        {CCnvChar::Japanese, 1252, "{{Date,%Y年%#m月%#d日}}", DateRecord(0x28, 0, {N, N, N, N, N, N}, 0x1420)},
        {CCnvChar::Chinese, 936, "中A", {0xD6D0, 0x1041}},
        // The date/time record's spaces are the mode's, and so is the digit of the
        // Num field's opening group.
        {CCnvChar::Chinese, 936, "{{Date,%T,h1}}", DateRecord(0x39, 0, {N, N, N, N, 1, N}, 0x1020)},
        {CCnvChar::Chinese, 936, "{{Num,1,1,7,x}}", {0xF760, 0x06F1, 0x1000, 0xF762, 0x1031, 0xF763, 0x1037, 0xF761}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetMode(c.mode, c.codePage);
        EXPECT_EQ(c.words, Records(c.text));
    }
}

TEST_F(TextRecords, NothingButTheFieldMarksPassTheSectionBound)
{
    struct Case {
        uint64_t before; // bytes of the objects section before the text
        const char* text;
        Words words;
        bool cut; // the text lost something: the object-skipped flag is set
    };
    const Case cases[] = {
        {225994, "ab", Codes("ab"), false},
        {225996, "ab", Codes("a"), true},
        {225998, "ab", {}, true},
        {225998, "ab{{Num,1,1,5,x}}c", Join({kOpen, kClose}), true},
        {225994, "ab{{Num,1,1,5,x}}c", Join({Codes("ab"), kOpen, kClose}), true},
        {225996, "{{Num,1,1,,x}}", Join({kOpen, kClose}), false},
        // A date/time record needs 13 bytes of room; one that finds none is dropped
        // whole, braces and all.
        {225984, "{{Date,%Y}}", DateRecord(0x10, 0, {N, N, N, N, N, N}), false},
        {225985, "{{Date,%Y}}x", Codes("x"), true},
        // A line break and its line/font record are written together or not at all.
        {225997, R"(\nb)", Join({kBreak, kLineFont}), true},
        {225996, R"(a\nb)", Codes("a"), true},
        // Each quoted brace needs room of its own.
        {225994, "x''{{''", Codes("x{"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " " << c.text);
        ConverterState::Instance().objectSkipped = false;
        EXPECT_EQ(c.words, Records(c.text, c.before));
        EXPECT_EQ(c.cut, ConverterState::Instance().objectSkipped);
    }
}

TEST_F(TextRecords, LineBreakRecordIsThatOfTheTextItself)
{
    SetFonts({{u"Orlen Book", 0x12}});
    CLyfFile layout = Open(
        "[Template]\nUnit=203\nTextNum=2\n"
        "[Text1]\nFont=Varnholt,0,0,0,0,0,30,0\nText=one\n"
        "[Text2]\nFont=Orlen Book,0,0,0,0,0,48,0\nAlignment=1\nText=a\\nb\n");
    const Words words = Written([&](CTq3File& f) { CLayoutObjects().WriteTextRecords(layout, f, 1, 0); });
    EXPECT_EQ(Join({Codes("a"), kBreak, {0xF710, 48, 2, 0x8011, 0, 48, 1, 0xF711}, Codes("b")}), words);
}

TEST_F(TextRecords, TheSectionIsMeasuredFromItsStart)
{
    // The section began at file offset 1000 and holds 225996 bytes when the text
    // begins: one character still fits.
    CLyfFile layout = Open("[Template]\nUnit=203\nTextNum=1\n[Text1]\nText=ab\n");
    const Words words =
        Written([&](CTq3File& f) { CLayoutObjects().WriteTextRecords(layout, f, 0, 1000); }, 1000 + 225996);
    EXPECT_EQ(Codes("a"), words);
}

} // namespace
