/*
 * Turns the inner text of a date/time token into the field that Record lays out. Parse splits it
 * at the first unescaped comma. NormaliseFormat and FormatCode map the format to a code through
 * kFormats, and SlotOfUnit and ScanOffsetAmount read the optional offset into one of six slots.
 * Input that does not parse leaves the defaults in place instead of failing.
 */
#include "layout/objects/DateTimeField.h"

#include "layout/objects/TextScan.h"
#include "core/WideScan.h"

namespace {

struct FormatEntry {
    std::u16string_view format;
    uint16_t code;
};

// Entries are matched whole and exactly after normalising. No two formats are equal, although
// several share a code, and none holds a blank, "'" or ".".
constexpr FormatEntry kFormats[] = {
    {u"%Y/%m/%d", 0x10}, {u"%y/%m/%d", 0x11},     {u"%#m/%#d/%y", 0x15}, {u"%Y年%#m月%#d日", 0x28},
    {u"%m/%d/%y", 0x3e}, {u"%b%#d%Y", 0x16},      {u"%B%d%Y", 0x17},     {u"%d%B%y", 0x18},
    {u"%d%b%y", 0x19},   {u"%I:%M%p", 0x1f},      {u"%H:%M", 0x20},      {u"%d%m%Y", 0x12},
    {u"%y-%m-%d", 0x13}, {u"%Y-%m-%d", 0x2c},     {u"%#m/%#d/%Y", 0x33}, {u"%d/%m/%Y", 0x1a},
    {u"%d/%m/%y", 0x1c}, {u"%d-%m-%Y", 0x1b},     {u"%d-%m-%y", 0x1e},   {u"%d%m%y", 0x1d},
    {u"%I:%M", 0x21},    {u"%D1", 0x31},          {u"%D2", 0x32},        {u"%T", 0x39},
    {u"%P%I時", 0x36},   {u"%H時", 0x34},         {u"%p%I", 0x38},       {u"%I%p", 0x37},
    {u"%H", 0x35},       {u"%P%#I時%#M分", 0x1f}, {u"%#H時%#M分", 0x20}, {u"%y年%#m月%#d日", 0x29},
    {u"%Y%#m%#d", 0x2a}, {u"%y%#m%#d", 0x2b},     {u"%Y年%#m月", 0x3a},  {u"%y年%#m月", 0x3b},
    {u"%Y%#m", 0x3c},    {u"%y%#m", 0x3d},
};

// The slot of an offset's unit letter; -1 for any other character.
int SlotOfUnit(char16_t letter)
{
    // Case matters only for m and M: a lower m is months, an upper M minutes.
    switch (letter) {
    case u'Y':
    case u'y':
        return 0;
    case u'm':
        return 1;
    case u'W':
    case u'w':
        return 2;
    case u'D':
    case u'd':
        return 3;
    case u'H':
    case u'h':
        return 4;
    case u'M':
        return 5;
    default:
        return -1;
    }
}

// A "%d" at the start of `text`: blanks, a sign, digits; what follows is ignored.
// Magnitudes past 1000 are held at 1000, as only 1 to 999 matter.
bool ScanOffsetAmount(std::u16string_view text, bool& negative, uint32_t& magnitude)
{
    size_t i = 0;
    while (i < text.size() && IsScanSpace(text[i])) ++i;
    negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Without a digit after the blanks and sign there is no amount, and magnitude is left
    // untouched.
    if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return false;
    magnitude = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        magnitude = magnitude * 10 + static_cast<uint32_t>(text[i] - u'0');
        // Holding at 1000 keeps the sum from overflowing and still lets Parse reject anything past
        // 999; "12345" stops at 1000.
        if (magnitude > 1000) magnitude = 1000;
    }
    return true;
}

} // namespace

std::u16string DateTimeField::NormaliseFormat(std::u16string_view format)
{
    std::u16string out;
    out.reserve(format.size());
    for (size_t i = 0; i < format.size(); ++i) {
        const char16_t c = format[i];
        // Both the backslash and the comma of "\," are dropped; a backslash before anything else
        // is kept.
        if (c == u'\\' && i + 1 < format.size() && format[i + 1] == u',') {
            ++i;
            continue;
        }
        // For example, "'%I:%M %p'" normalises to "%I:%M%p".
        if (c == u'\'' || c == u' ' || c == u'.') continue;
        out += c;
    }
    return out;
}

uint16_t DateTimeField::FormatCode(std::u16string_view normalised)
{
    for (const FormatEntry& entry : kFormats)
        if (entry.format == normalised) return entry.code;
    return kDefaultFormat;
}

DateTimeField DateTimeField::Parse(std::u16string_view inner)
{
    DateTimeField field;
    const size_t comma = CTextScan::FindComma(inner, 0);
    field.formatCode = FormatCode(NormaliseFormat(inner.substr(0, comma)));
    // A missing comma, or one that ends the text, means no offset: FindComma's answer of the
    // length puts comma + 1 past the end.
    if (comma + 1 >= inner.size()) return field;

    const std::u16string_view offset = inner.substr(comma + 1);
    // The unit letter must follow the comma directly. "H-2" gives slot 4, magnitude 2 and a
    // negative sign, while a blank before the letter gives no slot.
    const int slot = SlotOfUnit(offset[0]);
    bool negative = false;
    uint32_t magnitude = 0;
    // A zero amount or one past 999 leaves every slot at kNoOffset and the sign at 0.
    if (slot < 0 || !ScanOffsetAmount(offset.substr(1), negative, magnitude) || magnitude < 1 || magnitude > 999)
        return field;
    field.negative = negative ? 1 : 0;
    field.slots[static_cast<size_t>(slot)] = static_cast<uint16_t>(magnitude);
    return field;
}

std::array<uint16_t, DateTimeField::kRecordWords> DateTimeField::Record(uint16_t spaceCode) const
{
    // The words add up to kRecordWords: three head words, 19 spaces, six slots and one end word.
    std::array<uint16_t, kRecordWords> words{};
    size_t at = 0;
    words[at++] = kRecordStart;
    words[at++] = formatCode;
    words[at++] = negative;
    for (size_t i = 0; i < kSpaceWords; ++i) words[at++] = spaceCode;
    for (const uint16_t slot : slots) words[at++] = slot;
    words[at++] = kRecordEnd;
    return words;
}
