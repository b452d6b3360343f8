// CLayoutState: what one layout conversion keeps process-wide for the steps that
// come after the one that made it: the print area (set before anything is written;
// images are clipped with it and barcodes intersected with it) and the image link
// table (the file positions of the images' link fields, noted by the format
// section, filled in by the images section). Each layout conversion rebuilds both.
// Both are the layout part of the converter's process state (core/ConverterState.h).
// One conversion at a time per process; no lock.
#pragma once

#include "layout/reader/LyfFile.h"
#include "core/ConverterState.h"

#include <cstdint>
#include <span>

class CLayoutState {
public:
    // Images past this many get no link field noted.
    static constexpr size_t kMaxImageLinks = ConverterState::Layout::kMaxImageLinks;

    // The print area in layout units (left, top, right, bottom).
    static const LyfRect& PrintArea();
    static void SetPrintArea(const LyfRect& area);

    // The links noted so far, image index 0 first; an image whose index lies beyond
    // the span has none.
    static std::span<const uint32_t> ImageLinks();
    static void ClearImageLinks();
    // Notes the next image's link position; ignored once kMaxImageLinks are noted.
    static void AddImageLink(uint32_t filePosition);
};
