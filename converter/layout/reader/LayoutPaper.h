// LayoutPaper: the paper a layout is printed on, as the layout body uses it: the
// margins along the label, the printable width and the offset across the head (all
// in dots) and the 126-byte paper record the body carries for the printer.
//
// The first family looks the layout's PaperID up in the paper table (PaperTbl.h): an
// id the table lacks gives margins, width and offset 0 and the table's first
// record. The second family computes its paper from the layout instead
// (CPaperTbl's second-family entry, SecondFamilyPaper.h).
#pragma once

#include "layout/reader/PaperTbl.h"

#include <array>
#include <cstdint>

class CLyfFile;

struct LayoutPaper {
    int32_t topMargin = 0;
    int32_t bottomMargin = 0;
    int32_t printWidth = 0;
    int32_t offset = 0;
    std::array<uint8_t, CPaperTbl::kRecordSize> record{};

    // The margin object positions along the label are measured from: the bottom
    // margin for a layout printed bottom to top (BottomToTop not 0), else the top one.
    int32_t StartMargin(int32_t bottomToTop) const { return bottomToTop != 0 ? bottomMargin : topMargin; }

    // The paper of `layout` in this build's family.
    static LayoutPaper Of(const CLyfFile& layout);
    // The paper table's entry for `paperId`, as the first family uses it.
    static LayoutPaper FromTable(int32_t paperId);
    // The margins, width, offset and record of one paper table entry.
    static LayoutPaper FromEntry(const CPaperTbl& entry);
    // The start margin of `layout` (its paper and its BottomToTop).
    static int32_t StartMarginOf(const CLyfFile& layout);
};
