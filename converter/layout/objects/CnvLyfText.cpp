/*
 * Turns one layout text into printer words. Write reads the Text key and lets CTextScan resolve
 * its Num fields and quoted braces. It then walks the resolved text, giving date/time tokens to
 * ExpandDateTime, backslash pairs and quoted braces to HandleEscape, and every other unit to
 * WriteCode. WriteMarks runs before every step, and fieldOpen_ and fieldDone_ keep the opening
 * group and F761 to one of each.
 */
#include "layout/objects/CnvLyfText.h"

#include "text/CnvChar.h"
#include "layout/objects/CnvLyfLF.h"
#include "core/ConverterState.h"
#include "layout/objects/DateTimeField.h"
#include "layout/objects/TextScan.h"
#include "layout/reader/LyfFile.h"
#include "writers/Tq3File.h"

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
    // Room is counted from the section start: at 225990 bytes in, a date/time record's 13 extra
    // gives 226003, which is not below the limit, so it is refused.
    const bool room = file_.GetPosition() - sectionStart_ + extra < kSectionLimit;
    if (!room) ConverterState::Instance().objectSkipped = true; // the text is cut short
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
    // Once the first field is closed nothing more is marked, since later fields carry no
    // positions.
    if (!fields_.HasField() || fieldDone_) return;
    // Using >= rather than == catches a start that an escape or token stepped over; with an empty
    // p3, start equals end, so one call writes the opening group and F761 back to back.
    if (!fieldOpen_ && position >= static_cast<size_t>(fields_.start)) {
        uint16_t one = 0;
        // The group's digit word is the printer code of '1'.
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
    const size_t from = i + CTextScan::kTokenOpenLength;
    size_t brace = text.find(u'}', from);
    while (brace != std::u16string_view::npos && CTextScan::IsLiteral(fields_.literal, brace))
        brace = text.find(u'}', brace + 1);
    if (brace == std::u16string_view::npos) brace = text.size();
    const int64_t close = CTextScan::FindTokenEnd(text, brace, fields_.literal);
    // For "{{Date,%H:%M}}" at 0: from is 7, brace 12, close 12 and after 14, and the inner text
    // runs up to the first "}".
    const size_t after = close < 0 ? text.size() : static_cast<size_t>(close) + 2;

    const DateTimeField field = DateTimeField::Parse(text.substr(from, brace - from));
    // Without room nothing of the token is written, but the returned position still passes over
    // all of it.
    if (!HasRoom(kDateTimeRoom)) return after;
    for (const uint16_t word : field.Record(CCnvChar().SpaceCode())) file_.WriteWordValue(word);
    return after;
}

int64_t CCnvLyfText::HandleEscape(std::u16string_view text, size_t i)
{
    if (CTextScan::IsQuotedBraces(text, i)) {
        WriteCode(text[i + 1]);
        WriteCode(text[i + 2]);
        return static_cast<int64_t>(i + 4);
    }
    // Returning i tells Write that no escape starts here.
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
        // Any other pair, such as "\t", writes nothing but its two units are still consumed.
        break;
    }
    return static_cast<int64_t>(i + 2);
}

void CCnvLyfText::Write()
{
    // The reader counts texts from 1, so the 0-based index is shifted before the Text key is read.
    layout_.SetIndex(LyfObjectKind::Text, index_ + 1);
    fields_ = CTextScan::ParseNumFields(layout_.GetObjectString(LyfObjectKind::Text, u"Text"));
    const std::u16string_view text = fields_.text;

    size_t i = 0;
    while (i < text.size()) {
        WriteMarks(i);
        if (CTextScan::IsDateTimeToken(text, i, fields_.literal)) {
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
            // The two units of "\n" are passed over even when no room was left to write the break.
            i += 2;
            continue;
        }
        if (static_cast<size_t>(next) > i) {
            i = static_cast<size_t>(next);
            continue;
        }
        // A unit that starts no token or escape is written as its own printer code.
        WriteCode(text[i]);
        ++i;
    }
    // A field whose p3 ends the text is opened or closed here, because the loop never reaches that
    // position.
    WriteMarks(text.size());
}
