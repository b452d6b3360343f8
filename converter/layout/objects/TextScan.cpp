/*
 * Scans layout text for Num fields, date/time tokens and escaped commas. ParseNumFields works on
 * the raw text and builds the resolved text together with a literal vector that holds one flag per
 * UTF-16 unit. The flags mark the braces that were written quoted. The later scans take that
 * vector so that a resolved brace never counts as a token brace. FindComma and FindTokenEnd also
 * serve the date/time parser and the text writer.
 */
#include "layout/objects/TextScan.h"

namespace {

constexpr std::u16string_view kNumOpen = u"{{Num,";
constexpr std::u16string_view kDateOpen = u"{{Date,";
constexpr std::u16string_view kTimeOpen = u"{{Time,";

// Every `from` in `text` replaced by `to`, left to right, matches not overlapping.
// The characters put in are marked literal; the others keep their marks.
void ReplaceQuoted(std::u16string& text, std::vector<bool>& literal, std::u16string_view from, std::u16string_view to)
{
    // text and literal are rebuilt together so they stay the same length.
    std::u16string out;
    std::vector<bool> marks;
    out.reserve(text.size());
    marks.reserve(text.size());
    size_t at = 0;
    // The search resumes after each match, so in "'}}''}}'" both quotes are replaced and no two
    // matches overlap.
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
void AppendUnquoted(CTextScan::NumFieldText& out, std::u16string_view piece)
{
    std::u16string text(piece);
    std::vector<bool> literal(text.size(), false);
    // Closing braces go first. In "'{{'}}'" the middle quote is taken by "'}}'", which leaves
    // "'{{" unresolved and "{{" never formed.
    ReplaceQuoted(text, literal, u"'}}'", u"}}");
    ReplaceQuoted(text, literal, u"'{{'", u"{{");
    out.text += text;
    out.literal.insert(out.literal.end(), literal.begin(), literal.end());
}

} // namespace

size_t CTextScan::FindComma(std::u16string_view text, size_t start)
{
    // In "a\,b,c" the answer is 4.
    size_t i = start;
    while (i < text.size()) {
        if (text[i] == u'\\') {
            const bool pair = i + 1 < text.size() && (text[i + 1] == u',' || text[i + 1] == u'\\');
            // A lone backslash is passed over by itself, so the unit after it is still examined.
            i += pair ? 2 : 1;
            continue;
        }
        if (text[i] == u',') return i;
        ++i;
    }
    return text.size();
}

int64_t CTextScan::FindTokenEnd(std::u16string_view text, size_t start, const std::vector<bool>& literal)
{
    // A start past the end gives -1, while a start equal to the length searches and finds nothing.
    if (start > text.size()) return -1;
    // Stepping on by one unit lets "}}}" be tried again at its second brace when the first pair is
    // refused.
    for (size_t j = text.find(u"}}", start); j != std::u16string_view::npos; j = text.find(u"}}", j + 1)) {
        // The quote check matters for raw text, as ParseNumFields calls this without marks; the
        // literal marks serve the resolved text.
        const bool quoted = j > 0 && text[j - 1] == u'\'' && j + 2 < text.size() && text[j + 2] == u'\'';
        if (!quoted && !IsLiteral(literal, j) && !IsLiteral(literal, j + 1)) return static_cast<int64_t>(j);
    }
    return -1;
}

bool CTextScan::IsDateTimeToken(std::u16string_view text, size_t i, const std::vector<bool>& literal)
{
    // The '{' and the unit after it must be unmarked, so a resolved "'{{'Date," is not a token.
    if (i >= text.size() || text[i] != u'{' || IsLiteral(literal, i) || IsLiteral(literal, i + 1)) return false;
    const std::u16string_view open = text.substr(i, kTokenOpenLength);
    // The closing "}}" is searched only after the whole opener; for "{{Date,%H}}" it is found at
    // 9.
    return (open == kDateOpen || open == kTimeOpen) && FindTokenEnd(text, i + kTokenOpenLength, literal) >= 0;
}

CTextScan::NumFieldText CTextScan::ParseNumFields(std::u16string_view text)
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
        // Only the first field sets start and end. "AB{{Num,x,y,CD,z}}E" gives "ABCDE" with start
        // 2 and end 4, and c moves to 18.
        if (!out.HasField()) out.start = static_cast<int32_t>(out.text.size());
        AppendUnquoted(out, text.substr(afterP2 + 1, afterP3 - afterP2 - 1));
        if (out.end < 0) out.end = static_cast<int32_t>(out.text.size());
        c = static_cast<size_t>(close) + 2;
    }
    // Nothing is appended when a field closes the text; otherwise the tail still has its quoted
    // braces resolved.
    if (c < n) AppendUnquoted(out, text.substr(c));
    return out;
}

// An index past the vector, as with the default empty one, counts as not literal.
bool CTextScan::IsLiteral(const std::vector<bool>& literal, size_t i) { return i < literal.size() && literal[i]; }

bool CTextScan::IsQuotedBraces(std::u16string_view text, size_t i)
{
    // Exactly four units are needed, so neither "'{}'" nor a short "'{{" counts.
    if (i + 4 > text.size() || text[i] != u'\'' || text[i + 3] != u'\'') return false;
    const char16_t brace = text[i + 1];
    return (brace == u'{' || brace == u'}') && text[i + 2] == brace;
}
