/*
 * Turns a loaded 1-bit image into rows of dots packed with CCnvPackbits, either as a whole bitmap
 * template behind the blank header or as the turned raster of one layout image. RotateImage and
 * the unaligned path of CopyRows only OR bits in, so their buffers must be cleared first, and both
 * read the polarity that the last CDib::Load set. ConvertBitmap works one row at a time through a
 * fixed packed piece that it flushes to the file. ConvertImageItem builds the whole turned raster,
 * packs it in one call and stores its position in the format section first. WriteBitmapTemplate
 * loads the file, sets the header's database name when the load fed the whole file to the profile
 * scan, then calls ConvertBitmap.
 */
#include "bitmap/CnvBmp.h"

#include "core/ConverterError.h"
#include "core/ConverterState.h"
#include "bitmap/Dib.h"
#include "core/MemAlloc.h"
#include "bitmap/PackBits.h"
#include "writers/Tq3File.h"
#include "profiles/BuildProfile.h"

#include "api/ConverterExports.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kProfileBuffer = 260; // the header reads the name into this many units
// Packed rows gather in a piece of this size before each write; the widest template row, 2560
// dots, has a stride of 320 bytes and a worst case of 480, so ConvertBitmap always uses this size.
constexpr uint64_t kPackedPiece = 64 * 1024;

// Bytes of a raster row of `dots` dots: whole 16-dot words.
uint32_t RowStrideFor(int64_t dots) { return dots <= 0 ? 0 : static_cast<uint32_t>((dots + 15) / 16 * 2); }

} // namespace

void CCnvBmp::ClearBuffer(uint8_t* buffer, uint32_t size)
{
    if (size < 2) return;
    // Callers pass stride times rows with an even stride, so the 4-byte and 2-byte clears cover
    // every byte: for 6 bytes, bytes 0-3, then 4-5.
    const uint32_t whole = size / 4 * 4;
    std::memset(buffer, 0, whole);
    if (size & 2) std::memset(buffer + whole, 0, 2);
}

void CCnvBmp::CopyRows(const MonoImage& image, int32_t startColumn, int32_t startMemoryRow, uint8_t* raster,
                       uint32_t rowStride, int32_t rows, int32_t dots)
{
    // Polarity 1 means a set pixel bit prints, so source bits are copied as they are; polarity 0
    // means a clear bit prints, so they are inverted.
    const bool setPrints = CDib::Polarity() != 0;
    // Dots beyond the image's right edge are not touched, and a start past the edge gives zero
    // columns.
    const int64_t columns = std::clamp<int64_t>(int64_t{image.width} - startColumn, 0, dots);
    for (int32_t i = 0; i < rows; ++i) {
        const int64_t memoryRow = int64_t{startMemoryRow} - i;
        // Rows above or below the image, and every row when startColumn is negative, stay as the
        // caller cleared them.
        if (memoryRow < 0 || memoryRow >= image.height || startColumn < 0) continue;
        const uint8_t* source = image.MemoryRow(static_cast<int32_t>(memoryRow));
        uint8_t* row = raster + static_cast<size_t>(i) * rowStride;
        if (startColumn % 8 == 0) {
            const uint8_t* from = source + startColumn / 8;
            const int64_t wholeBytes = columns / 8;
            for (int64_t b = 0; b < wholeBytes; ++b) row[b] = setPrints ? from[b] : static_cast<uint8_t>(~from[b]);
            if (const int64_t rest = columns % 8) {
                // The mask keeps the top `rest` bits: for rest 3, 0xFF00 >> 3 is 0x1FE0, whose low
                // byte 0xE0 keeps dots 0-2 and clears padding dots that the inversion may have
                // set.
                const uint8_t mask = static_cast<uint8_t>(0xFF00u >> rest);
                const uint8_t value = setPrints ? from[wholeBytes] : static_cast<uint8_t>(~from[wholeBytes]);
                row[wholeBytes] = static_cast<uint8_t>(value & mask);
            }
            continue;
        }
        // Each dot is tested on its own and only ORed in, so the row must already be clear.
        for (int64_t k = 0; k < columns; ++k) {
            const int64_t x = startColumn + k;
            const bool bit = (source[x >> 3] >> (7 - (x & 7))) & 1;
            if (bit == setPrints) row[k >> 3] = static_cast<uint8_t>(row[k >> 3] | (0x80u >> (k & 7)));
        }
    }
}

void CCnvBmp::RotateImage(const MonoImage& image, uint8_t* raster, uint32_t rowStride, int32_t across, int32_t rows)
{
    const bool setPrints = CDib::Polarity() != 0;
    const int32_t dots = std::min(across, image.height);
    const int32_t columns = std::min(rows, image.width);
    for (int32_t j = 0; j < dots; ++j) {
        const uint8_t* source = image.MemoryRow(j);
        // Memory row j becomes dot j of every raster row: j = 10 lands in byte 1 with bit 0x20.
        const uint8_t bit = static_cast<uint8_t>(0x80u >> (j & 7));
        uint8_t* column = raster + (j >> 3);
        for (int32_t i = 0; i < columns; ++i) {
            const bool set = (source[i >> 3] >> (7 - (i & 7))) & 1;
            // Raster row i starts at i times rowStride; ConvertImageItem clears the raster first
            // because bits are only ORed in.
            if (set == setPrints) column[static_cast<size_t>(i) * rowStride] |= bit;
        }
    }
}

int CCnvBmp::ConvertBitmap(const MonoImage& image, CTq3File& file) const
{
    // Each side is cut to 2560 before the stride is taken; a 100-dot width gives (100 + 15) / 16 *
    // 2 = 14 bytes per row.
    const int32_t w = std::min(image.width, kMaxBitmapSide);
    const int32_t h = std::min(image.height, kMaxBitmapSide);
    const uint32_t stride = RowStrideFor(w);
    try {
        // An empty image leaves by the memory-failure path before the header is written, so
        // nothing reaches the file and the memory last error is set.
        if (stride == 0 || h <= 0) throw MemoryError(); // no raster to hold
        // A row at a time, top row first, into a piece of packed rows written when
        // full: a raster and a packed copy of the whole image would each be touched
        // once, page by page, and let go.
        CMemAlloc row(stride);
        // For a 14-byte row the worst case is 14 + 7 = 21 bytes, the room each row needs in the
        // piece.
        const uint64_t rowMost = CCnvPackbits::WorstCase(stride);
        CMemAlloc packed(std::max<uint64_t>(kPackedPiece, rowMost));
        file.WriteHeader();
        const uint16_t words[4] = {0, static_cast<uint16_t>(w), 0, static_cast<uint16_t>(h)};
        for (const uint16_t& word : words) file.WriteWord(&word);
        const CCnvPackbits packer;
        size_t used = 0;
        // Memory rows are stored bottom-up, so i = 0 takes memory row h - 1, the top row; for an
        // image 3000 rows high, h is 2560 and the top 440 memory rows are never read.
        for (int32_t i = 0; i < h; ++i) {
            // Cleared on every row because the unaligned copy only ORs bits and the aligned copy
            // leaves stride padding past w untouched.
            std::memset(row.Data(), 0, stride);
            CopyRows(image, 0, h - 1 - i, row.Data(), stride, 1, w);
            // The piece is written out before a row could overrun it, so EncodePackBits always has
            // at least rowMost bytes left.
            if (packed.Size() - used < rowMost) {
                file.Write(packed.Data(), static_cast<uint32_t>(used));
                used = 0;
            }
            used += packer.EncodePackBits(row.Data(), stride, packed.Data() + used);
        }
        // The last partial piece; a FileError from any write is not caught here and reaches the
        // caller.
        if (used > 0) file.Write(packed.Data(), static_cast<uint32_t>(used));
    } catch (const MemoryError&) {
        SetConverterLastError(kCnvErrMemory);
        return 0;
    }
    return 1;
}

int CCnvBmp::ConvertImageItem(const MonoImage& image, const ClipRect& clip, CTq3File& file, int32_t imageIndex,
                              std::span<const uint32_t> imageLinks) const
{
    const BuildProfile& profile = ActiveProfile();
    // Differences are taken in 64 bits, so extreme clip values cannot overflow, and an inverted
    // rectangle gives 0; with top 99 and bottom 0, across is 100 dots unless the head width is
    // smaller.
    const int64_t across = std::clamp<int64_t>(int64_t{clip.top} - clip.bottom + 1, 0, profile.headWidth);
    const int64_t along = std::clamp<int64_t>(int64_t{clip.right} - clip.left + 1, 0, profile.maxLength);
    const uint32_t stride = RowStrideFor(across);
    // The build's row buffer is smaller than what a row can pack to at worst.
    const uint64_t rowOutput =
        std::max<uint64_t>(static_cast<uint64_t>(profile.rowBuffer), CCnvPackbits::WorstCase(stride));
    try {
        CMemAlloc raster;
        CMemAlloc packed;
        uint64_t size = 0;
        // With no dots across or no rows nothing is packed, but the link below is still stored and
        // points at an empty raster.
        if (stride > 0 && along > 0) {
            raster.Allocate(uint64_t{stride} * static_cast<uint64_t>(along));
            ClearBuffer(raster.Data(), static_cast<uint32_t>(raster.Size()));
            RotateImage(image, raster.Data(), stride, static_cast<int32_t>(across), static_cast<int32_t>(along));
            // Along times rowOutput is at least along times WorstCase(stride), which is what
            // EncodeRows checks before it packs.
            packed.Allocate(static_cast<uint64_t>(along) * rowOutput);
            size = CCnvPackbits().EncodeRows(raster.Data(), stride, static_cast<uint32_t>(along), packed.Data(),
                                             packed.Size());
        }
        // The link holds the offset where the raster will start; it is stored as a dword, so only
        // the low 32 bits are kept.
        const uint64_t position = file.GetPosition();
        if (imageIndex >= 0 && static_cast<size_t>(imageIndex) < imageLinks.size()) {
            file.Seek(imageLinks[static_cast<size_t>(imageIndex)], ConverterFile::begin);
            file.WriteDwordValue(static_cast<uint32_t>(position));
            // Seeking back to position makes the raster follow the data already written.
            file.Seek(static_cast<int64_t>(position), ConverterFile::begin);
        }
        if (size > 0) file.Write(packed.Data(), static_cast<uint32_t>(size));
    } catch (const MemoryError&) {
        SetConverterLastError(kCnvErrMemory);
        return 0;
    }
    return 1;
}

int WriteBitmapTemplate(const std::u16string& sourcePath, CTq3File& file)
{
    // The template keeps at most the left and bottom kMaxBitmapSide pixels.
    constexpr uint32_t side = CCnvBmp::kMaxBitmapSide;
    CDib dib;
    // The header's database name is read from the bitmap as a profile: from the
    // bytes already read, where they tell it.
    platform::OneProfileStringScan database(u"Template", u"DatabaseFile");
    // Set only when every byte of the file went through the scan, so a name is never taken from
    // part of a file.
    bool fedWhole = false;
    if (!dib.Load(sourcePath, BmpRegion{side, side}, &database, &fedWhole))
        throw FileError(FileError::fileNotFound, sourcePath);
    std::u16string name;
    // The name is cut to 259 units, one under the header's buffer; without a whole-file answer no
    // name is set here.
    if (fedWhole && database.Answer(u"", name)) file.SetDatabaseName(name.substr(0, kProfileBuffer - 1));
    // ConvertBitmap reads the polarity that this Load just set.
    return CCnvBmp().ConvertBitmap(dib.Image(), file);
}
