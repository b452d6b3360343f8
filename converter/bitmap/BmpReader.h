#pragma once
// The converter's BMP reader: a BMP file, whole in memory or row by row, to a
// 1-bit image. It stands in for the platform's bitmap loading and colour
// reduction, and trusts nothing in the file: every header field is checked
// against the bytes present, in 64-bit arithmetic, before a single pixel is read.
// A file it refuses is simply not a bitmap it can load.
//
// Accepted: the 12-byte core header and the 40, 52, 56, 108 and 124-byte info
// headers; 1, 4, 8, 16, 24 and 32 bits per pixel uncompressed, 8 and 4 bits
// run-length encoded, 16 and 32 bits with colour masks; bottom-up and (uncompressed)
// top-down row order. Everything else (embedded JPEG/PNG, 2 bits, several planes,
// masks that are not contiguous or overlap) is refused.
//
// Decisions where the platform leaves it to its own colour matching:
// - A pixel of more than one bit becomes black or white by the nearer of the two
//   colours (squared distance in blue, green and red): black when blue + green +
//   red is at most 382. Alpha is ignored.
// - Mask channels narrower than 8 bits are scaled to 0..255 with rounding.
// - A palette index beyond the palette reads as black; more palette entries than
//   the bit count allows are not read; pixels a run-length stream skips keep
//   palette colour 0. A stream that ends between two commands without its end mark
//   keeps what it drew; one cut inside a command is refused.
// - The file size field is not relied on (many writers leave it wrong); the bytes
//   actually present count.
// - Sizes beyond what a label can use are refused rather than allocated: at most
//   kMaxBmpFileBytes of file and kMaxMonoBytes of 1-bit image.
// - A caller that keeps only part of an image names that part (BmpRegion): only it
//   is decoded and held, so a small file that declares a huge image costs no more
//   than the part kept, whatever its header says.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// A 1-bit image stored bottom-up: memory row r holds image row height - 1 - r, each
// memory row `stride` bytes ((width + 31) / 32 * 4), pixel x in bit 7 - x % 8 of byte
// x / 8. Bits beyond the width are 0.
struct MonoImage {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t stride = 0;
    std::vector<uint8_t> bits;

    static constexpr uint64_t StrideFor(uint64_t width) { return (width + 31) / 32 * 4; }

    const uint8_t* MemoryRow(int32_t row) const { return bits.data() + static_cast<size_t>(row) * stride; }
    uint8_t* MemoryRow(int32_t row) { return bits.data() + static_cast<size_t>(row) * stride; }
    bool Bit(int32_t x, int32_t memoryRow) const { return (MemoryRow(memoryRow)[x >> 3] >> (7 - (x & 7))) & 1; }
};

// Why a file was refused (Ok when it loaded).
enum class BmpStatus {
    Ok,
    Unreadable,    // the file cannot be opened or read
    TooShort,      // the file ends inside its headers
    NotBitmap,     // no "BM" signature
    BadHeaderSize, // an info header of a size not accepted
    BadDimensions, // width or height 0 or negative (height may be negative for top-down)
    BadPlanes,     // planes other than 1
    BadFormat,     // bit count and compression not a combination accepted
    BadMasks,      // colour masks empty of meaning: not contiguous, overlapping, too wide
    BadPalette,    // the palette lies beyond the end of the file
    BadOffset,     // the pixel data would start inside the headers or beyond the file
    TruncatedBits, // fewer pixel bytes than the dimensions need
    BadRunLength,  // a run-length command cut off by the end of the data
    TooLarge,      // beyond the size limits
};

// The part of an image that a caller keeps: its left `width` columns and its bottom
// `height` rows (the rows a bottom-up image stores first).
struct BmpRegion {
    uint32_t width = UINT32_MAX;
    uint32_t height = UINT32_MAX;
};

// Every pixel of the image.
inline constexpr BmpRegion kWholeBmp{};

struct DecodedBmp {
    // The region kept: min(file width, region width) by min(file height, region height).
    MonoImage image;
    // The dimensions the file declares.
    int32_t fileWidth = 0;
    int32_t fileHeight = 0;
    // 1 when a set bit is a printed dot, 0 when a clear bit is (see CDib).
    int polarity = 0;
};

inline constexpr uint64_t kMaxBmpFileBytes = uint64_t{1} << 30;
inline constexpr uint64_t kMaxMonoBytes = uint64_t{256} << 20;

// Decodes a whole BMP file, keeping the pixels of `keep`. On anything but Ok, `out`
// is left empty. The file is checked as a whole whatever part is kept.
// 1 bit per pixel keeps the bits as they are, with the polarity taken from palette
// colour 0 (1 when it is not black); more bits are reduced to a 1-bit image whose
// set bits are black, polarity 1. Raises std::bad_alloc only when memory runs out.
BmpStatus DecodeBmp(std::span<const uint8_t> file, DecodedBmp& out, BmpRegion keep = kWholeBmp);

// Enough of a file's first bytes for every header, mask and palette byte.
inline constexpr uint64_t kBmpHeadBytes = 2048;

// DecodeBmp for a reader that has the file's bytes a piece at a time from its start,
// so that no copy of the whole file is needed for uncompressed rows.
class BmpRowDecoder {
public:
    BmpRowDecoder();
    ~BmpRowDecoder();
    BmpRowDecoder(const BmpRowDecoder&) = delete;
    BmpRowDecoder& operator=(const BmpRowDecoder&) = delete;

    // Checks the headers of a file of `fileSize` bytes from its first bytes `head`
    // (at least kBmpHeadBytes of them, or all of a shorter file) as DecodeBmp does,
    // and answers as it would refuse the file. After Ok, the pixels follow: a
    // run-length stream (RunLength) for DecodeRunLength, or Rows() rows of
    // RowBytes() bytes from PixelOffset() on, for Row; every row is in the file.
    BmpStatus Begin(std::span<const uint8_t> head, uint64_t fileSize, BmpRegion keep = kWholeBmp);
    bool RunLength() const;
    uint64_t PixelOffset() const;
    uint64_t RowBytes() const;
    uint64_t Rows() const;

    // Row `fileRow` (counted in the file's order) of RowBytes() bytes at `bytes`, in
    // any order; rows outside the kept region cost nothing.
    void Row(uint64_t fileRow, const uint8_t* bytes);
    // The run-length stream, from the whole `file`.
    BmpStatus DecodeRunLength(std::span<const uint8_t> file);
    // The image, once every row was given (or the stream decoded).
    void Finish(DecodedBmp& out);

private:
    struct State;
    std::unique_ptr<State> state_;
};
