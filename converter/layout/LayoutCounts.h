// The objects of a layout as the body walks them: the four counts of the Template
// section and the rectangle of one object.
//
// A count key that is not a number reads -1. Such a layout, or one whose objects
// together exceed what the format section's 16-bit count word can describe
// (65535), is refused as a whole (InvalidArgumentError, logged): converting it would
// silently drop or miscount objects.
#pragma once

#include "layout/reader/LyfFile.h"

#include <cstdint>

struct LayoutCounts {
    static constexpr int64_t kMaxTotal = 0xFFFF;

    int32_t texts = 0;
    int32_t barcodes = 0;
    int32_t barcodes2d = 0;
    int32_t images = 0;

    int32_t Of(LyfObjectKind kind) const;
    int32_t& Of(LyfObjectKind kind);
    // All four together (at most kMaxTotal for counts that Read accepted).
    int32_t Total() const { return texts + barcodes + barcodes2d + images; }
    // Texts, 1D and 2D barcodes: the objects before the images in the walk.
    int32_t NonImages() const { return texts + barcodes + barcodes2d; }
    bool operator==(const LayoutCounts&) const = default;

    // TextNum, BarcodeNum, 2DBarcodeNum and ImageNum; InvalidArgumentError for a
    // negative count or a total above kMaxTotal.
    static LayoutCounts Read(const CLyfFile& layout);
};

// The rectangle of the object at 0-based `index` of `kind`, as the body measures it:
// the text, barcode or 2D barcode rectangle, or the image rectangle widened to its
// bitmap. Sets the kind's current index in the reader.
LyfRect LayoutObjectRect(CLyfFile& layout, LyfObjectKind kind, int32_t index);
