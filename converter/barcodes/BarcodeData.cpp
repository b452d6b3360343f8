/*
 * Turns a barcode's data text and its Num-field marks into printer code words. Writing and
 * counting share one walker, so the length from CountWords always equals the words Write emits.
 * ReplaceBreakSequences runs on the text before either of them and moves the mark positions as the
 * text shrinks.
 */
#include "barcodes/BarcodeData.h"

#include "barcodes/BarcodeEscapeTable.h"
#include "text/CnvChar.h"
#include "writers/Tq3File.h"

namespace {

// Walks the data once, handing every word to `emit`; Write and CountWords share it so
// that a length can never disagree with the words.
template <class Emit>
void Walk(const CCnvLyfText::NumFieldText& data, CBarcodeData::CommaRule comma, Emit&& emit)
{
    const CCnvChar cc;
    const std::u16string_view text = data.text;
    const size_t n = text.size();
    // A field comes with both positions; one without an end is closed at the end.
    const size_t start = data.HasField() ? static_cast<size_t>(data.start) : n;
    const size_t end = data.end >= 0 ? static_cast<size_t>(data.end) : n;
    bool open = false;
    // Without a field the walker starts as done, so marks() emits nothing and only character words
    // are written.
    bool done = !data.HasField();

    auto marks = [&](size_t position) {
        if (done) return;
        // The opening and closing tests run at the same position. So an empty field, where start
        // equals end, gets its opening group and F761 in one call. Using >= lets a mark that falls
        // inside a skipped escape fire at the next position.
        if (!open && position >= start) {
            uint16_t one = 0;
            cc.ToPrinterCode(u'1', one);
            for (const uint16_t w : {CCnvLyfText::kNumStartTag, CCnvLyfText::kNumWord1, CCnvLyfText::kNumWord2,
                                     CCnvLyfText::kNumDigitTag, one, CCnvLyfText::kNumTextTag})
                emit(w);
            open = true;
        }
        if (open && position >= end) {
            emit(CCnvLyfText::kNumEndTag);
            open = false;
            done = true;
        }
    };
    auto character = [&](char16_t unit) {
        uint16_t words[4];
        const int count = cc.BarcodeWords(unit, words);
        for (int k = 0; k < count; ++k) emit(words[k]);
    };

    size_t i = 0;
    while (i < n) {
        marks(i);
        const char16_t c = text[i];
        // An escape always consumes two units, even when the backslash is last. In that case i
        // jumps past n, and the final marks(n) still closes an open field.
        if (c == u'\\') {
            const char16_t next = i + 1 < n ? text[i + 1] : u'\0';
            if (const auto code = BarcodeEscapeTable::EscapeOf(next))
                emit(*code);
            else if (next != u'\0')
                character(next);
            i += 2;
            continue;
        }
        if (c == u',' && comma == CBarcodeData::CommaRule::Escaped) {
            character(u'\\');
            character(u',');
        } else {
            character(c);
        }
        ++i;
    }
    // Closes any field that is still open, including one whose end was negative and so was set to
    // n.
    marks(n);
}

} // namespace

void CBarcodeData::Write(CTq3File& file, const CCnvLyfText::NumFieldText& data, CommaRule comma)
{
    Walk(data, comma, [&file](uint16_t word) { file.WriteWordValue(word); });
}

uint32_t CBarcodeData::CountWords(const CCnvLyfText::NumFieldText& data, CommaRule comma)
{
    uint32_t count = 0;
    Walk(data, comma, [&count](uint16_t) { ++count; });
    return count;
}

CCnvLyfText::NumFieldText CBarcodeData::Unmarked(std::u16string_view text)
{
    CCnvLyfText::NumFieldText out;
    out.text.assign(text);
    return out;
}

CCnvLyfText::NumFieldText CBarcodeData::ReplaceBreakSequences(const CCnvLyfText::NumFieldText& data)
{
    const std::u16string_view text = data.text;
    const size_t n = text.size();
    CCnvLyfText::NumFieldText out;
    out.text.reserve(n);

    // Moves a mark at original position `from` .. `to` - 1 to `position` in the output.
    auto move = [&](size_t from, size_t to, size_t position) {
        for (int32_t* mark : {&out.start, &out.end}) {
            const int32_t original = mark == &out.start ? data.start : data.end;
            if (original >= 0 && static_cast<size_t>(original) >= from && static_cast<size_t>(original) < to)
                *mark = static_cast<int32_t>(position);
        }
    };
    auto isBreak = [&](size_t i) {
        return i + 4 <= n && text[i] == u'\\' && (text[i + 1] == u'd' || text[i + 1] == u'D') && text[i + 2] == u'\\' &&
               (text[i + 3] == u'a' || text[i + 3] == u'A');
    };

    size_t i = 0;
    while (i < n) {
        // A "\\" pair is taken first so that its second backslash cannot start a break sequence.
        // In "\\d\a" the pair is copied, and "d\a" follows unchanged.
        if (text[i] == u'\\' && i + 1 < n && text[i + 1] == u'\\') {
            move(i, i + 2, out.text.size());
            // A mark between the two backslashes stays between them.
            move(i + 1, i + 2, out.text.size() + 1);
            out.text.append(text.substr(i, 2));
            i += 2;
        } else if (isBreak(i)) {
            // A mark on the first backslash moves to the "|" itself; marks on the next three units
            // move just after it. In "ab\d\a", a start at 2 becomes 2 and a start at 3 becomes 3.
            move(i, i + 1, out.text.size());
            out.text.push_back(u'|');
            move(i + 1, i + 4, out.text.size());
            i += 4;
        } else {
            move(i, i + 1, out.text.size());
            out.text.push_back(text[i]);
            ++i;
        }
    }
    // A mark at exactly n moves to the end of the output; marks beyond n are not carried over.
    move(n, n + 1, out.text.size());
    return out;
}
