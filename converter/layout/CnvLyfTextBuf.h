// CCnvLyfTextBuf: the objects section of a layout body. The images come first (each
// its head records and the placeholder word F723), then the texts, the 1D barcodes
// and the 2D barcodes, each object written whole through ILayoutObjects; the
// separator word F70F stands between two objects.
//
// The section is bounded to about 226 KB: an object is begun only while the section
// holds fewer than 225998 bytes (a text: 225970, which leaves room for its head
// records); an object whose turn comes later is left out, and so are the later ones
// of its kind, while a later kind with the higher bound may still fit. What is left
// out is left out whole: the separators stand only between objects written, and the
// file's object count and the written counts (Written) say exactly which objects
// the section holds, so the format section describes the same objects. An object
// left out sets the object-skipped flag: the template is then not the layout.
#pragma once

#include "layout/LayoutCounts.h"

#include <cstdint>

class CLyfFile;
class CTq3File;
class ILayoutObjects;

class CCnvLyfTextBuf {
public:
    static constexpr uint64_t kSectionLimit = 225998;
    static constexpr uint16_t kImagePlaceholderTag = 0xF723;

    // Writes the section at the file's position and sets the file's object count to
    // the number of objects written.
    CCnvLyfTextBuf(CLyfFile& layout, CTq3File& file, const LayoutCounts& counts, ILayoutObjects& objects);
    virtual ~CCnvLyfTextBuf() = default;

    // The objects written, per kind: always the first ones of each kind.
    const LayoutCounts& Written() const { return written_; }

    // The bound below which a new text is begun: 225996 less the file's two reserves.
    static uint64_t TextLimit(const CTq3File& file);

private:
    LayoutCounts written_;
};
