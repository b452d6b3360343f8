/*
 * Builds one object format record per call in a zeroed 60-byte-or-larger buffer and writes it. The
 * record holds the geometry in dots clipped to the stored print area, the name as bytes, the
 * database field, the anchor, the order rank and a numeric-field flag. Texts derive their anchor
 * from two alignments, while barcodes and images read it as stored. Before an image record is
 * written, the file position of its link slot is registered in CLayoutState for the images
 * section.
 */
#include "layout/CnvLyfSplFmt.h"

#include "text/CnvChar.h"
#include "layout/ILayoutObjects.h"
#include "layout/LayoutCounts.h"
#include "layout/LayoutDatabase.h"
#include "layout/reader/LayoutState.h"
#include "core/MulDiv.h"
#include "writers/Tq3File.h"
#include "profiles/BuildProfile.h"

#include "platform/text/Bytes.h"

#include <algorithm>

namespace {

uint16_t Low16(int64_t value) { return static_cast<uint16_t>(static_cast<uint64_t>(value)); }

} // namespace

ObjectGeometry CCnvLyfSplFmt::Geometry(const LyfRect& rect, const LyfRect& printArea, int32_t unit)
{
    const int32_t r = ActiveProfile().resolution;
    auto dots = [&](int32_t v) { return int64_t{MulDiv(v, r, unit)}; };
    // y counts up from the print area's bottom. With resolution equal to unit, area bottom 346 and
    // clipped object bottom 300 give y = 46.
    const LyfRect c = Intersect(rect, printArea);
    ObjectGeometry g;
    g.x = static_cast<int32_t>(dots(c.left));
    // Each edge is converted before subtracting, so sizes follow the rounding of the edges.
    g.width = static_cast<int32_t>(dots(c.right) - dots(c.left));
    g.height = static_cast<int32_t>(dots(c.bottom) - dots(c.top));
    g.y = static_cast<int32_t>(dots(printArea.bottom) - dots(c.bottom));
    return g;
}

std::array<uint16_t, CCnvLyfSplFmt::kNameWords> CCnvLyfSplFmt::NameWords(const std::u16string& name)
{
    std::array<uint16_t, kNameWords> words;
    // Unused words stay 0x0020; an empty name instead starts with a 0 word.
    words.fill(0x0020);
    if (name.empty()) {
        words[0] = 0;
        return words;
    }
    const CCnvChar chars;
    size_t filled = 0;
    for (const char16_t unit : name) {
        uint8_t bytes[4] = {};
        const int n = chars.WideCharToBytes(unit, bytes, 4);
        // A character whose bytes would not all fit ends the name, so no character is split; a
        // failed conversion ends it too.
        if (n <= 0 || filled + static_cast<size_t>(n) > kNameWords) break;
        for (int i = 0; i < n; ++i) words[filled++] = bytes[i];
    }
    return words;
}

uint16_t CCnvLyfSplFmt::NameNumber(const std::u16string& name)
{
    // Only the first 19 units count, and the number comes from their last one to four digits.
    // 'Text0123' gives 123, 'AB12345' gives 2345, and 'Text' gives kNoNameNumber.
    const size_t length = std::min<size_t>(name.size(), 19);
    size_t digits = 0;
    while (digits < length && digits < 4) {
        const char16_t c = name[length - 1 - digits];
        if (c < u'0' || c > u'9') break;
        ++digits;
    }
    if (digits == 0) return kNoNameNumber;
    uint16_t number = 0;
    for (size_t i = length - digits; i < length; ++i) number = static_cast<uint16_t>(number * 10 + (name[i] - u'0'));
    return number;
}

uint8_t CCnvLyfSplFmt::TextAnchorCode(int32_t alignment, uint16_t verticalAlignment)
{
    // Rows: Alignment 1, 2, any other; columns: VerticalAlignment 0, 1, any other.
    static constexpr uint8_t kCodes[3][3] = {{2, 9, 7}, {3, 5, 8}, {1, 4, 6}};
    const int row = alignment == 1 ? 0 : alignment == 2 ? 1 : 2;
    const int column = verticalAlignment == 0 ? 0 : verticalAlignment == 1 ? 1 : 2;
    // Alignment 2 with VerticalAlignment 1 gives code 5.
    return kCodes[row][column];
}

CCnvLyfSplFmt::CCnvLyfSplFmt(CLyfFile& layout, CTq3File& file, LyfObjectKind kind, int32_t index, uint16_t order,
                             const Context& context)
{
    const LyfRect rect = LayoutObjectRect(layout, kind, index); // sets the kind's index
    const ObjectGeometry g = Geometry(rect, CLayoutState::PrintArea(), layout.GetUnit());
    const bool image = kind == LyfObjectKind::Image;

    std::u16string name;
    uint16_t field = CLayoutDatabase::kNoField;
    uint8_t anchor = 0;
    uint16_t num = 0;
    if (!image) {
        name = layout.GetObjectString(kind, u"ObjectName");
        field = context.database->FieldIndex(layout.GetObjectString(kind, u"FieldName"));
    }
    if (kind == LyfObjectKind::Text) {
        anchor = TextAnchorCode(layout.GetObjectInt(kind, u"Alignment"),
                                static_cast<uint16_t>(layout.GetObjectInt(kind, u"VerticalAlignment")));
        // The flag is set when HasNumField accepts the Text; barcodes test their Data instead, and
        // images keep 0.
        num = context.objects->HasNumField(layout.GetObjectString(kind, u"Text")) ? 1 : 0;
    } else {
        anchor = static_cast<uint8_t>(layout.GetObjectInt(kind, u"Anchor"));
        if (!image) num = context.objects->HasNumField(layout.GetObjectString(kind, u"Data")) ? 1 : 0;
    }

    uint8_t record[kRecordSize] = {};
    // x is measured from the start margin; an object at or left of the margin gets 0.
    WriteLe16(record + 0, g.x > context.startMargin ? Low16(int64_t{g.x} - context.startMargin) : 0);
    WriteLe16(record + 2, Low16(g.height));
    WriteLe16(record + 4, Low16(g.y));
    WriteLe16(record + 6, Low16(g.width));
    const std::array<uint16_t, kNameWords> words = NameWords(name);
    for (size_t i = 0; i < kNameWords; ++i) WriteLe16(record + 8 + 2 * i, words[i]);
    WriteLe16(record + 48, field);
    // The anchor code sits in the high byte of its word.
    WriteLe16(record + 50, static_cast<uint16_t>(anchor << 8));
    WriteLe16(record + 56, order);
    WriteLe16(record + 58, num);

    // Registered before the write, so the position is the record's start plus the link's offset
    // within it.
    if (image) CLayoutState::AddImageLink(static_cast<uint32_t>(file.GetPosition() + kLinkOffset));
    file.Write(record, kRecordSize);
}
