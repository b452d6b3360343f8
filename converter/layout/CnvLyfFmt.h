// CCnvLyfFmt: the format section of a layout body:
//
//    0  word  PaperID (low 16 bits)
//    2  word  label length in dots (CCnvLyfGF)
//    4  word  0
//    6  word  object count N
//    8  word  0
//   10  word  BottomToTop (low 16 bits)
//   12        N object format records (CCnvLyfSplFmt): the images first, then the
//             texts, the 1D barcodes and the 2D barcodes
//
// The section describes the objects that the objects section holds (its written
// counts), in the same order. The order word of each record ranks those objects by
// their name number, ties and objects without a number in walk order (texts,
// barcodes, 2D barcodes, images). A layout of more than 255 objects gets last error
// 8; the section is written all the same, and images past the 255th get no link.
#pragma once

#include "layout/LayoutCounts.h"
#include "layout/reader/LayoutPaper.h"

#include <cstdint>
#include <span>
#include <vector>

class CLyfFile;
class CTq3File;
class ILayoutObjects;

class CCnvLyfFmt {
public:
    static constexpr int32_t kMaxObjects = 255;

    // `counts`: the layout's objects; `written`: those the objects section holds.
    CCnvLyfFmt(CLyfFile& layout, CTq3File& file, const LayoutCounts& counts, const LayoutCounts& written,
               const LayoutPaper& paper, ILayoutObjects& objects);
    virtual ~CCnvLyfFmt() = default;

    // For name numbers in walk order, each object's 1-based rank: by number, ties
    // by walk position.
    static std::vector<uint16_t> RankByNameNumber(std::span<const uint16_t> numbers);
};
