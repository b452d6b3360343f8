#include "layout/objects/CnvLyfText.h"

#include "text/CnvChar.h"
#include "layout/objects/CnvLyfLF.h"
#include "core/ConverterState.h"
#include "layout/objects/DateTimeField.h"
#include "layout/reader/LyfFile.h"
#include "writers/Tq3File.h"

namespace {

constexpr std::u16string_view kNumOpen = u"{{Num,";
constexpr std::u16string_view kDateOpen = u"{{Date,";
constexpr std::u16string_view kTimeOpen = u"{{Time,";
constexpr size_t kTokenOpenLength = 7;

// Every `from` in `text` replaced by `to`, left to right, matches not overlapping.
// The characters put in are marked literal; the others keep their marks.
void ReplaceQuoted(std::u16string& text, std::vector<bool>& literal, std::u16string_view from, std::u16string_view to)
{
    std::u16string out;
    std::vector<bool> marks;
    out.reserve(text.size());
    marks.reserve(text.size());
    size_t at = 0;
    for (size_t hit = text.find(from); hit != std::u16string::npos; hit = text.find(from, at)) {
        out.append(text, at, hit - at);
        marks.insert(marks.end(), literal.begin() + static_cast<std::ptrdiff_t>(at),
                     literal.begin() + static_cast<std::ptrdiff_t>(hit));
        out.append(to);
        marks.insert(marks.end(), to.size(), true);
        at = hit + from.size();
    }
    out.append(text, at);
    marks.insert(marks.end(), literal.begin() + static_cast<std::ptrdiff_t>(at), literal.end());
    text = std::move(out);
    literal = std::move(marks);
}

// Appends a piece of the source text with its quoted braces resolved (and marked
// literal, so that they never open or close a token).
void AppendUnquoted(CCnvLyfText::NumFieldText& out, std::u16string_view piece)
{
    std::u16string text(piece);
    std::vector<bool> literal(text.size(), false);
    ReplaceQuoted(text, literal, u"'}}'", u"}}");
    ReplaceQuoted(text, literal, u"'{{'", u"{{");
    out.text += text;
    out.literal.insert(out.literal.end(), literal.begin(), literal.end());
}

bool IsLiteral(const std::vector<bool>& literal, size_t i) { return i < literal.size() && literal[i]; }

bool IsQuotedBraces(std::u16string_view text, size_t i)
{
    if (i + 4 > text.size() || text[i] != u'\'' || text[i + 3] != u'\'') return false;
    const char16_t brace = text[i + 1];
    return (brace == u'{' || brace == u'}') && text[i + 2] == brace;
}

} // namespace

// ---- scanning ----

size_t CCnvLyfText::FindComma(std::u16string_view text, size_t start)
{
    size_t i = start;
    while (i < text.size()) {
        if (text[i] == u'\\') {
            const bool pair = i + 1 < text.size() && (text[i + 1] == u',' || text[i + 1] == u'\\');
            i += pair ? 2 : 1;
            continue;
        }
        if (text[i] == u',') return i;
        ++i;
    }
    return text.size();
}

int64_t CCnvLyfText::FindTokenEnd(std::u16string_view text, size_t start, const std::vector<bool>& literal)
{
    if (start > text.size()) return -1;
    for (size_t j = text.find(u"}}", start); j != std::u16string_view::npos; j = text.find(u"}}", j + 1)) {
        const bool quoted = j > 0 && text[j - 1] == u'\'' && j + 2 < text.size() && text[j + 2] == u'\'';
        if (!quoted && !IsLiteral(literal, j) && !IsLiteral(literal, j + 1)) return static_cast<int64_t>(j);
    }
    return -1;
}

bool CCnvLyfText::IsDateTimeToken(std::u16string_view text, size_t i, const std::vector<bool>& literal)
{
    if (i >= text.size() || text[i] != u'{' || IsLiteral(literal, i) || IsLiteral(literal, i + 1)) return false;
    const std::u16string_view open = text.substr(i, kTokenOpenLength);
    return (open == kDateOpen || open == kTimeOpen) && FindTokenEnd(text, i + kTokenOpenLength, literal) >= 0;
}

CCnvLyfText::NumFieldText CCnvLyfText::ParseNumFields(std::u16string_view text)
{
    NumFieldText out;
    out.text.reserve(text.size());
    const size_t n = text.size();
    size_t c = 0;
    while (c <= n) {
        const size_t field = text.find(kNumOpen, c);
        if (field == std::u16string_view::npos) break;
        // The commas after "{{Num,", p1, p2 and p3, then the closing "}}".
        const size_t afterName = field + kNumOpen.size() - 1;
        const size_t afterP1 = FindComma(text, afterName + 1);
        const size_t afterP2 = afterP1 < n ? FindComma(text, afterP1 + 1) : n;
        const size_t afterP3 = afterP2 < n ? FindComma(text, afterP2 + 1) : n;
        const int64_t close = afterP3 < n ? FindTokenEnd(text, afterP3 + 1) : -1;
        if (close < 0) break; // not a field: the rest is taken over as written

        AppendUnquoted(out, text.substr(c, field - c));
        if (!out.HasField()) out.start = static_cast<int32_t>(out.text.size());
        AppendUnquoted(out, text.substr(afterP2 + 1, afterP3 - afterP2 - 1));
        if (out.end < 0) out.end = static_cast<int32_t>(out.text.size());
        c = static_cast<size_t>(close) + 2;
    }
    if (c < n) AppendUnquoted(out, text.substr(c));
    return out;
}

// ---- writing ----

CCnvLyfText::CCnvLyfText(CLyfFile& layout, CTq3File& file, int32_t index, uint64_t sectionStart)
    : layout_(layout), file_(file), index_(index), sectionStart_(sectionStart)
{
}

void CCnvLyfText::WriteText(CLyfFile& layout, CTq3File& file, int32_t index, uint64_t sectionStart)
{
    CCnvLyfText(layout, file, index, sectionStart).Write();
}

bool CCnvLyfText::HasRoom(uint64_t extra)
{
    const bool room = file_.GetPosition() - sectionStart_ + extra < kSectionLimit;
    if (!room) ConverterState::Instance().SetObjectSkipped(true); // the text is cut short
    return room;
}

void CCnvLyfText::WriteCode(char16_t unit)
{
    if (!HasRoom()) return;
    uint16_t code = 0;
    CCnvChar().ToPrinterCode(unit, code);
    file_.WriteWordValue(code);
}

void CCnvLyfText::WriteMarks(size_t position)
{
    if (!fields_.HasField() || fieldDone_) return;
    if (!fieldOpen_ && position >= static_cast<size_t>(fields_.start)) {
        uint16_t one = 0;
        CCnvChar().ToPrinterCode(u'1', one);
        const uint16_t group[] = {kNumStartTag, kNumWord1, kNumWord2, kNumDigitTag, one, kNumTextTag};
        for (const uint16_t word : group) file_.WriteWordValue(word);
        fieldOpen_ = true;
    }
    if (fieldOpen_ && position >= static_cast<size_t>(fields_.end)) {
        file_.WriteWordValue(kNumEndTag);
        fieldOpen_ = false;
        fieldDone_ = true;
    }
}

size_t CCnvLyfText::ExpandDateTime(std::u16string_view text, size_t i)
{
    const size_t from = i + kTokenOpenLength;
    size_t brace = text.find(u'}', from);
    while (brace != std::u16string_view::npos && IsLiteral(fields_.literal, brace)) brace = text.find(u'}', brace + 1);
    if (brace == std::u16string_view::npos) brace = text.size();
    const int64_t close = FindTokenEnd(text, brace, fields_.literal);
    const size_t after = close < 0 ? text.size() : static_cast<size_t>(close) + 2;

    const DateTimeField field = DateTimeField::Parse(text.substr(from, brace - from));
    if (!HasRoom(kDateTimeRoom)) return after;
    for (const uint16_t word : field.Record(CCnvChar().SpaceCode())) file_.WriteWordValue(word);
    return after;
}

int64_t CCnvLyfText::HandleEscape(std::u16string_view text, size_t i)
{
    if (IsQuotedBraces(text, i)) {
        WriteCode(text[i + 1]);
        WriteCode(text[i + 2]);
        return static_cast<int64_t>(i + 4);
    }
    if (i >= text.size() || text[i] != u'\\') return static_cast<int64_t>(i);
    if (i + 1 >= text.size())
        return static_cast<int64_t>(text.size()); // a backslash that ends the text stands for nothing
    switch (text[i + 1]) {
    case u',':
    case u'\\':
        WriteCode(text[i + 1]);
        break;
    case u'n':
        return kLineBreak;
    default:
        break;
    }
    return static_cast<int64_t>(i + 2);
}

void CCnvLyfText::Write()
{
    layout_.SetIndex(LyfObjectKind::Text, index_ + 1);
    fields_ = ParseNumFields(layout_.GetObjectString(LyfObjectKind::Text, u"Text"));
    const std::u16string_view text = fields_.text;

    size_t i = 0;
    while (i < text.size()) {
        WriteMarks(i);
        if (IsDateTimeToken(text, i, fields_.literal)) {
            i = ExpandDateTime(text, i);
            continue;
        }
        const int64_t next = HandleEscape(text, i);
        if (next == kLineBreak) {
            if (fieldOpen_) {
                // A line break ends the field, and the text with it.
                file_.WriteWordValue(kNumEndTag);
                fieldOpen_ = false;
                fieldDone_ = true;
                return;
            }
            if (HasRoom()) {
                file_.WriteWordValue(kLineBreakTag);
                CCnvLyfLF().WriteTextLineFont(layout_, file_, index_);
            }
            i += 2;
            continue;
        }
        if (static_cast<size_t>(next) > i) {
            i = static_cast<size_t>(next);
            continue;
        }
        WriteCode(text[i]);
        ++i;
    }
    WriteMarks(text.size());
}
