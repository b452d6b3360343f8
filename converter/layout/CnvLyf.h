// CCnvLyf: the body of a template-data file converted from a layout (LYF). After the
// 128-byte header:
//
//   128  dword  size of the objects section       (the sizes stand in the order
//   132  dword  size of the format section         objects, format, images, title;
//   136  dword  size of the images section         the sections in the order
//   140  dword  size of the display-title section  objects, format, title, images)
//   144  word   the converting system's ANSI code page
//   146  word   0
//   148  ...    objects section (CCnvLyfTextBuf), format section (CCnvLyfFmt),
//               display-title section (CCnvLyfDTxt), images section
//   next 126    the paper record of the layout's paper
//   next 8      the layout file's last-write time, local time, FILETIME low dword first
//
// Every position is measured in the print area, a rectangle in layout units that
// the body computes first and keeps process-wide (CLayoutState) for the object
// converters. The export appends its trailer and completes the header.
#pragma once

#include "layout/ILayoutObjects.h"
#include "layout/LayoutCounts.h"
#include "layout/reader/LayoutPaper.h"
#include "layout/reader/LyfFile.h"

#include <string>

class CTq3File;

class CCnvLyf {
public:
    // Writes the blank header and the whole body, the objects through `objects`.
    // Fails with the converter's exceptions (InvalidArgumentError for object counts
    // out of range, FileError); the last error carries what the
    // sections report without failing (8 too many objects, 1 database, 2 images).
    CCnvLyf(CLyfFile& layout, CTq3File& file, ILayoutObjects& objects);
    virtual ~CCnvLyf() = default;
    CCnvLyf(const CCnvLyf&) = delete;
    CCnvLyf& operator=(const CCnvLyf&) = delete;

    // Computes the print area of `layout` on `paper` and stores it (CLayoutState).
    // In layout units, U = Unit, A and B the numbers of Size, R, H, C the build's
    // resolution, head width and right clamp:
    //   left 0; right = min(max(objects' right edge (at most B - bottom margin when
    //   B is not 0), images' right edge), C);
    //   across the head, first family: centred on the head by A and shifted by the
    //   paper's offset (BottomToTop chooses the side); second family: centred on A.
    static void CalcPrintArea(CLyfFile& layout, const LayoutCounts& counts, const LayoutPaper& paper);
};

// The layout step of the conversion frame: opens the reader on the UTF-16 copy
// (`copyPath`) and the source, and writes the body with the converter's objects.
void WriteLayoutTemplate(const std::u16string& copyPath, const std::u16string& sourcePath, CTq3File& file);
