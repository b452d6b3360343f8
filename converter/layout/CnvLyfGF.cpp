/*
 * Computes a layout's lead margin and label length in dots. The inputs are the object rectangles,
 * the paper margins and the build profile. The label length takes the lead margin as an input.
 * Layout units become dots through MulDiv at the build's resolution.
 */
#include "layout/CnvLyfGF.h"

#include "layout/reader/LyfFile.h"
#include "core/MulDiv.h"
#include "profiles/BuildProfile.h"

#include <algorithm>

namespace {

int32_t Low32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

// Converts layout units to dots as value × resolution / unit, after cutting the value to 32 bits.
int32_t Dots(int64_t value, int32_t unit) { return MulDiv(Low32(value), ActiveProfile().resolution, unit); }

} // namespace

uint16_t CCnvLyfGF::CalcLeadMargin(CLyfFile& layout, const LayoutCounts& counts, const LayoutPaper& paper)
{
    // A fixed extent along the label leaves no lead margin.
    if (layout.GetTemplateSize().second != 0) return 0;
    int32_t minLeft = 2048;
    for (const LyfObjectKind kind : {LyfObjectKind::Text, LyfObjectKind::Barcode, LyfObjectKind::Barcode2d})
        for (int32_t i = 0; i < counts.Of(kind); ++i)
            minLeft = std::min(minLeft, LayoutObjectRect(layout, kind, i).left);
    // Of the images, only the first one's left edge counts.
    if (counts.images > 0) minLeft = std::min(minLeft, LayoutObjectRect(layout, LyfObjectKind::Image, 0).left);
    const int32_t lead = std::max(paper.topMargin, Dots(minLeft, layout.GetUnit()));
    return lead > 0 ? static_cast<uint16_t>(lead) : 0;
}

uint16_t CCnvLyfGF::CalcLabelLength(CLyfFile& layout, const LayoutCounts& counts, const LayoutPaper& paper,
                                    uint16_t leadMargin)
{
    const int32_t unit = layout.GetUnit();
    int64_t maxRight = 0;
    int64_t widest = 0;
    for (const LyfObjectKind kind :
         {LyfObjectKind::Text, LyfObjectKind::Barcode, LyfObjectKind::Barcode2d, LyfObjectKind::Image}) {
        for (int32_t i = 0; i < counts.Of(kind); ++i) {
            const LyfRect rect = LayoutObjectRect(layout, kind, i);
            maxRight = std::max<int64_t>(maxRight, rect.right);
            if (kind == LyfObjectKind::Image) widest = std::max<int64_t>(widest, int64_t{rect.right} - rect.left + 1);
        }
    }
    const int32_t along = layout.GetTemplateSize().second;
    // An example with unit equal to resolution: B = 0, largest right edge 499 and lead margin 20
    // give 500 + 20 = 520. With margins of 10 and 10 the result is 500, unless an image is wider.
    const int64_t length = along != 0 ? int64_t{Dots(along, unit)} : int64_t{Dots(maxRight + 1, unit)} + leadMargin;
    const int64_t result = std::max<int64_t>(Dots(widest, unit), length - paper.topMargin - paper.bottomMargin);
    // The result is held between 0 and the build's maximum length before it is narrowed to 16
    // bits.
    return static_cast<uint16_t>(std::clamp<int64_t>(result, 0, ActiveProfile().maxLength));
}
