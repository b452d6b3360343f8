// CCnvLyfImg: the images section of a layout body. For each image k = 1..ImageNum,
// in order: two 0 words, then the image's packed raster (CCnvBmp::ConvertImageItem),
// as long and as high as the image's part inside the print area. The raster's file
// position goes into the link field of image k's format record (noted by the format
// section in CLayoutState), so the section must follow the format section.
//
// A bitmap that cannot be loaded ends the section at that image with last error 2
// (the images before it stay written; the body goes on). Memory that runs out while
// loading, turning or packing an image ends the section the same way with last
// error 4: the conversion has failed, and carrying on would only write rasters that
// no caller will use.
#pragma once

#include "bitmap/CnvBmp.h"

#include <cstdint>

class CLyfFile;
class CTq3File;

class CCnvLyfImg {
public:
    // Writes the whole section at the file's position.
    CCnvLyfImg(CLyfFile& layout, CTq3File& file);
    virtual ~CCnvLyfImg() = default;
    CCnvLyfImg(const CCnvLyfImg&) = delete;
    CCnvLyfImg& operator=(const CCnvLyfImg&) = delete;

    // The clip rectangle of image `imageIndex` (1-based; it becomes the reader's
    // current image) drawn with `bitmap` (the turned copy when the layout is turned),
    // in dots relative to the image: first column, highest row, last column, lowest
    // row, rows counted up from the image's lower edge. Measured against the print
    // area that the body computed (CLayoutState::PrintArea).
    static ClipRect CalcClipRect(CLyfFile& layout, const MonoImage& bitmap, int32_t imageIndex);
};
