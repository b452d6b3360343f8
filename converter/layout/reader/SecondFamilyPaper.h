// The paper of a second-family build: computed from the layout's PaperID, since these
// builds have no paper table and read no model data files. Values in dots:
//
//                       200 dpi   300 dpi
//   printable width,
//     PaperID 9 or 61     1600      2400
//     PaperID 11          1111      1668
//     any other           1632      2464
//   top margin              20        30
//   bottom margin           47        70
//   offset                   0         0
//
// The 300 dpi column belongs to builds whose resolution is 300, the other to every
// other build (the same split as the barcode code maps). The paper record such a
// build carries in every layout body is 126 bytes of 0xFF.
#pragma once

#include <cstdint>

struct SecondFamilyPaperValues {
    int32_t topMargin = 0;
    int32_t bottomMargin = 0;
    int32_t printWidth = 0;
    int32_t offset = 0;
};

// The entry for `paperId` in a build of `resolution` dots per inch. Every id gives one.
SecondFamilyPaperValues SecondFamilyPaperFor(int32_t paperId, int32_t resolution);
