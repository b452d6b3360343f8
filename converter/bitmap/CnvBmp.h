#pragma once
// CCnvBmp: a loaded 1-bit image (CDib) to packed raster rows: the body of a bitmap
// template, or the raster of one image of a layout. A dot of the raster is set when
// its pixel is printed under the current polarity (CDib::Polarity); rows are padded
// to whole 16-dot words and packed by CCnvPackbits.
#include "bitmap/BmpReader.h"

#include <cstdint>
#include <span>
#include <string>

class CTq3File;

// An image's clip rectangle in dots: first column, highest row, last column, lowest
// row. Only its size is used.
struct ClipRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

class CCnvBmp {
public:
    // Largest width and height of a bitmap template, in every build.
    static constexpr int32_t kMaxBitmapSide = 2560;

    virtual ~CCnvBmp() = default;

    // Writes the blank header and the bitmap template body: the words 0, w, 0, h
    // (w, h the image's size, each at most 2560) and the packed rows, top row first.
    // A larger image keeps its left columns and its bottom rows. 1, or 0 with last
    // error 4 (and nothing written) when memory cannot be obtained.
    int ConvertBitmap(const MonoImage& image, CTq3File& file) const;

    // Writes the packed raster of a layout image at the file's position: one row per
    // image column from the left (at most the build's maximum length, the
    // rectangle's width), each of the column's pixels from the bottom upward (at
    // most the head width, the rectangle's height). Before the raster it stores the
    // raster's position as a dword at imageLinks[imageIndex], the position of that
    // image's link field in the format section; an index beyond the table gets no
    // link. 1, or 0 with last error 4 (and nothing written) when memory cannot be
    // obtained.
    int ConvertImageItem(const MonoImage& image, const ClipRect& clip, CTq3File& file, int32_t imageIndex,
                         std::span<const uint32_t> imageLinks) const;

    // Raster row i (0 .. rows - 1) from memory row startMemoryRow - i, dot k
    // (0 .. dots - 1) from pixel startColumn + k. Dots beyond the image stay clear.
    static void CopyRows(const MonoImage& image, int32_t startColumn, int32_t startMemoryRow, uint8_t* raster,
                         uint32_t rowStride, int32_t rows, int32_t dots);
    // Raster row i (0 .. rows - 1) is image column i; its dot j (0 .. across - 1) is
    // the pixel of memory row j (the image's row height - 1 - j). Rows beyond the
    // width and dots beyond the height stay clear.
    static void RotateImage(const MonoImage& image, uint8_t* raster, uint32_t rowStride, int32_t across, int32_t rows);
    // Clears whole 4-byte units, then one 2-byte unit when bit 1 of `size` is set;
    // a size below 2 clears nothing.
    static void ClearBuffer(uint8_t* buffer, uint32_t size);
};

// The bitmap export's step: loads `sourcePath` (FileError(fileNotFound) when it
// cannot be loaded) and converts it with ConvertBitmap.
int WriteBitmapTemplate(const std::u16string& sourcePath, CTq3File& file);
