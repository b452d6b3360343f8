// CCnvLyfGF: the lead margin and the label length of a layout, in dots, for the
// format section. U = Unit, R the build's resolution, B the layout's extent along
// the label (the second number of Size; 0: the objects set the length).
//
// Lead margin: 0 when B is not 0; else the larger of the paper's top margin and the
// smallest left edge of the texts, barcodes, 2D barcodes and the first image (from
// 2048) in dots; never below 0.
// Label length: B in dots, or else the largest right edge of all objects plus one in
// dots and the lead margin; less both margins, but at least the widest image in
// dots; from 0 to the build's maximum length.
#pragma once

#include "layout/LayoutCounts.h"
#include "layout/reader/LayoutPaper.h"

#include <cstdint>

class CLyfFile;

class CCnvLyfGF {
public:
    virtual ~CCnvLyfGF() = default;

    static uint16_t CalcLeadMargin(CLyfFile& layout, const LayoutCounts& counts, const LayoutPaper& paper);
    static uint16_t CalcLabelLength(CLyfFile& layout, const LayoutCounts& counts, const LayoutPaper& paper,
                                    uint16_t leadMargin);
};
