/*
 * Gives access by kind to the four object counts. Reads them from the layout and checks their
 * range, and fetches one object's rectangle after making it the reader's current object.
 */
#include "layout/LayoutCounts.h"

#include "core/ConverterError.h"

#include <cstdio>

int32_t LayoutCounts::Of(LyfObjectKind kind) const
{
    switch (kind) {
    case LyfObjectKind::Text:
        return texts;
    case LyfObjectKind::Barcode:
        return barcodes;
    case LyfObjectKind::Barcode2d:
        return barcodes2d;
    case LyfObjectKind::Image:
        return images;
    }
    return 0;
}

// The writable overload serves counters such as the objects section's written counts. Image falls
// through to the final return of the image count.
int32_t& LayoutCounts::Of(LyfObjectKind kind)
{
    switch (kind) {
    case LyfObjectKind::Text:
        return texts;
    case LyfObjectKind::Barcode:
        return barcodes;
    case LyfObjectKind::Barcode2d:
        return barcodes2d;
    case LyfObjectKind::Image:
        break;
    }
    return images;
}

LayoutCounts LayoutCounts::Read(const CLyfFile& layout)
{
    LayoutCounts counts;
    counts.texts = layout.GetTextNum();
    counts.barcodes = layout.GetBarcodeNum();
    counts.barcodes2d = layout.Get2dBarcodeNum();
    counts.images = layout.GetImageNum();
    // The counts are summed in 64 bits so four large counts cannot overflow before the comparison.
    // For example, 40000 texts and 30000 barcodes give 70000, which is above 65535 and is refused.
    const int64_t total = int64_t{counts.texts} + counts.barcodes + counts.barcodes2d + counts.images;
    if (counts.texts < 0 || counts.barcodes < 0 || counts.barcodes2d < 0 || counts.images < 0 || total > kMaxTotal) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "Layout: object counts out of range (TextNum %d, BarcodeNum %d, "
                      "2DBarcodeNum %d, ImageNum %d)",
                      counts.texts, counts.barcodes, counts.barcodes2d, counts.images);
        // The counts go to stderr here because the exception is constructed without them.
        std::fprintf(stderr, "%s\n", line);
        throw InvalidArgumentError();
    }
    return counts;
}

LyfRect LayoutObjectRect(CLyfFile& layout, LyfObjectKind kind, int32_t index)
{
    // The reader's indexes are 1-based, hence index + 1.
    layout.SetIndex(kind, index + 1);
    switch (kind) {
    case LyfObjectKind::Text:
        return layout.GetTextRect();
    case LyfObjectKind::Barcode:
        return layout.GetBarcodeRect();
    case LyfObjectKind::Barcode2d:
        return layout.Get2dBarcodeRect();
    case LyfObjectKind::Image:
        break;
    }
    return layout.GetImageRect();
}
