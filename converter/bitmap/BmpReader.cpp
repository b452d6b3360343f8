#include "bitmap/BmpReader.h"

#include "platform/text/Bytes.h"

#include <algorithm>
#include <array>
#include <bit>

namespace {

constexpr uint32_t kFileHeaderSize = 14;

enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3 };

// Little-endian fields; callers have checked that the bytes are present.
uint16_t U16(std::span<const uint8_t> d, uint64_t at) { return ReadLe16(d.data() + at); }

uint32_t U32(std::span<const uint8_t> d, uint64_t at) { return ReadLe32(d.data() + at); }

// Nearer to black (0,0,0) than to white (255,255,255): channels summing to at most
// this.
constexpr unsigned kBlackSumMost = 382;

bool IsBlack(unsigned blue, unsigned green, unsigned red) { return blue + green + red <= kBlackSumMost; }

// One colour channel of a masked pixel.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0; // mask >> shift

    Channel() = default;
    explicit Channel(uint32_t m) : mask(m)
    {
        if (m != 0) {
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    // Empty, or one run of set bits.
    bool Contiguous() const { return mask == 0 || (max & (max + 1)) == 0; }
    unsigned Value(uint32_t pixel) const
    {
        if (max == 0) return 0;
        const uint64_t v = (pixel & mask) >> shift;
        return static_cast<unsigned>((v * 255 + max / 2) / max);
    }
};

struct Header {
    uint64_t offBits = 0; // where the pixel data starts
    bool core = false;
    uint32_t size = 0;
    int64_t width = 0;
    int64_t height = 0; // rows, always positive here
    bool topDown = false;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = kRgb;
    uint32_t sizeImage = 0;
    uint32_t colorsUsed = 0;
};

bool FormatAccepted(const Header& h)
{
    switch (h.compression) {
    case kRgb:
        return h.bitCount == 1 || h.bitCount == 4 || h.bitCount == 8 || h.bitCount == 16 || h.bitCount == 24 ||
               h.bitCount == 32;
    case kRle8:
        return h.bitCount == 8 && !h.topDown;
    case kRle4:
        return h.bitCount == 4 && !h.topDown;
    case kBitfields:
        return !h.core && (h.bitCount == 16 || h.bitCount == 32);
    default:
        return false;
    }
}

// Writes the 1-bit image, one pixel at a time, with each row's bits beyond the
// width kept 0. Pixels outside the image are ignored.
class MonoWriter {
public:
    explicit MonoWriter(MonoImage& image) : image_(image) {}
    uint64_t Width() const { return static_cast<uint64_t>(image_.width); }
    uint64_t Height() const { return static_cast<uint64_t>(image_.height); }
    void Put(uint64_t x, uint64_t memoryRow, bool set)
    {
        if (x >= static_cast<uint64_t>(image_.width) || memoryRow >= static_cast<uint64_t>(image_.height)) return;
        uint8_t& byte = image_.MemoryRow(static_cast<int32_t>(memoryRow))[x >> 3];
        const uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
        byte = set ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
    }
    // Sets every pixel of a row.
    void FillRow(int32_t memoryRow)
    {
        uint8_t* row = image_.MemoryRow(memoryRow);
        for (int32_t x = 0; x < image_.width; ++x) row[x >> 3] = static_cast<uint8_t>(row[x >> 3] | (0x80u >> (x & 7)));
    }

private:
    MonoImage& image_;
};

// Run-length streams (bottom-up only). Returns false when a command is cut off.
bool DecodeRunLength(std::span<const uint8_t> d, uint64_t at, uint64_t end, bool fourBit,
                     const std::array<bool, 256>& black, MonoWriter& out)
{
    uint64_t x = 0;
    uint64_t y = 0;
    auto put = [&](uint64_t px, unsigned index) { out.Put(px, y, black[index & 0xFF]); };
    // Pixels of a command that fall inside the image: the stream still has to be
    // walked to its end, but pixels outside the kept region cost nothing.
    auto inside = [&](unsigned count) -> unsigned {
        if (y >= out.Height() || x >= out.Width()) return 0;
        return static_cast<unsigned>(std::min<uint64_t>(count, out.Width() - x));
    };
    while (end - at >= 2) {
        const unsigned count = d[at];
        const unsigned value = d[at + 1];
        at += 2;
        if (count > 0) {
            for (unsigned k = 0, n = inside(count); k < n; ++k)
                put(x + k, fourBit ? ((k & 1) ? value & 0x0F : value >> 4) : value);
            x += count;
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            ++y;
            break;
        case 1: // end of bitmap
            return true;
        case 2: // move right and up
            if (end - at < 2) return false;
            x += d[at];
            y += d[at + 1];
            at += 2;
            break;
        default: { // `value` pixels given one by one, padded to a 16-bit boundary
            const uint64_t bytes = fourBit ? (value + 1) / 2 : value;
            const uint64_t padded = (bytes + 1) & ~uint64_t{1};
            if (end - at < padded) return false;
            for (unsigned k = 0, n = inside(value); k < n; ++k) {
                const unsigned byte = d[at + (fourBit ? k / 2 : k)];
                put(x + k, fourBit ? ((k & 1) ? byte & 0x0F : byte >> 4) : byte);
            }
            x += value;
            at += padded;
            break;
        }
        }
    }
    // A stream may end without its end mark, but not inside a command.
    return at == end;
}

// The header functions read from `d`, the file's first bytes (at least
// kBmpHeadBytes of them, or all of a shorter file: every header, mask and palette
// byte lies there), and check against `fileSize`, the length of the whole file.

// The file header and the info header: signature, header size, dimensions, planes
// and a format accepted.
BmpStatus ReadHeader(std::span<const uint8_t> d, uint64_t fileSize, Header& h)
{
    if (fileSize < kFileHeaderSize + 4) return BmpStatus::TooShort;
    if (d[0] != 'B' || d[1] != 'M') return BmpStatus::NotBitmap;
    h.offBits = U32(d, 10);

    h.size = U32(d, 14);
    if (h.size != 12 && h.size != 40 && h.size != 52 && h.size != 56 && h.size != 108 && h.size != 124)
        return BmpStatus::BadHeaderSize;
    if (kFileHeaderSize + uint64_t{h.size} > fileSize) return BmpStatus::TooShort;

    if (h.size == 12) {
        h.core = true;
        h.width = U16(d, 18);
        h.height = U16(d, 20);
        h.planes = U16(d, 22);
        h.bitCount = U16(d, 24);
    } else {
        h.width = static_cast<int32_t>(U32(d, 18));
        const int64_t height = static_cast<int32_t>(U32(d, 22));
        h.topDown = height < 0;
        h.height = height < 0 ? -height : height;
        h.planes = U16(d, 26);
        h.bitCount = U16(d, 28);
        h.compression = U32(d, 30);
        h.sizeImage = U32(d, 34);
        h.colorsUsed = U32(d, 46);
    }
    if (h.width <= 0 || h.height <= 0) return BmpStatus::BadDimensions;
    if (h.planes != 1) return BmpStatus::BadPlanes;
    if (!FormatAccepted(h)) return BmpStatus::BadFormat;
    return BmpStatus::Ok;
}

// The part of the image kept, within the size limit.
struct KeptSize {
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t stride = 0; // of the 1-bit image
};

BmpStatus KeptSizeOf(const Header& h, BmpRegion keep, KeptSize& kept)
{
    kept.width = std::min<uint64_t>(static_cast<uint64_t>(h.width), keep.width);
    kept.height = std::min<uint64_t>(static_cast<uint64_t>(h.height), keep.height);
    kept.stride = MonoImage::StrideFor(kept.width);
    if (kept.width == 0 || kept.height == 0) return BmpStatus::BadDimensions;
    if (kept.stride * kept.height > kMaxMonoBytes) return BmpStatus::TooLarge;
    return BmpStatus::Ok;
}

// Red, green and blue channels of 16 and 32-bit pixels: the file's colour masks
// (after a 40-byte header, which `at` then passes, or inside the larger ones) or the
// default ones. Other bit counts have none.
BmpStatus ReadMasks(std::span<const uint8_t> d, uint64_t fileSize, const Header& h, uint64_t& at,
                    std::array<Channel, 3>& rgb)
{
    if (h.bitCount != 16 && h.bitCount != 32) return BmpStatus::Ok;
    uint32_t masks[3];
    if (h.compression == kBitfields) {
        const uint64_t maskAt = kFileHeaderSize + 40;
        if (h.size == 40) {
            if (fileSize - at < 12) return BmpStatus::TooShort;
            at += 12;
        }
        for (int i = 0; i < 3; ++i) masks[i] = U32(d, maskAt + 4 * static_cast<uint64_t>(i));
    } else if (h.bitCount == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
    }
    const uint64_t pixelBits = h.bitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    for (int i = 0; i < 3; ++i) {
        rgb[i] = Channel(masks[i]);
        if (!rgb[i].Contiguous() || (masks[i] & ~pixelBits) != 0) return BmpStatus::BadMasks;
    }
    if ((masks[0] & masks[1]) || (masks[0] & masks[2]) || (masks[1] & masks[2])) return BmpStatus::BadMasks;
    return BmpStatus::Ok;
}

// Which palette entries are black; entries the palette lacks read as black.
struct Palette {
    std::array<bool, 256> black;
    bool colourZeroBlack = true;
    Palette() { black.fill(true); }
};

// The palette at `at`, for 8 bits per pixel and fewer.
BmpStatus ReadPalette(std::span<const uint8_t> d, uint64_t fileSize, const Header& h, uint64_t at, Palette& palette)
{
    if (h.bitCount > 8) return BmpStatus::Ok;
    const uint64_t entrySize = h.core ? 3 : 4;
    const uint64_t maxEntries = uint64_t{1} << h.bitCount;
    uint64_t entries = h.core || h.colorsUsed == 0 ? maxEntries : h.colorsUsed;
    if (entries > maxEntries) entries = maxEntries;
    if (at > fileSize || (fileSize - at) / entrySize < entries) return BmpStatus::BadPalette;
    for (uint64_t i = 0; i < entries; ++i) {
        const uint64_t e = at + i * entrySize;
        palette.black[i] = IsBlack(d[e], d[e + 1], d[e + 2]);
    }
    palette.colourZeroBlack = d[at] == 0 && d[at + 1] == 0 && d[at + 2] == 0;
    return BmpStatus::Ok;
}

// Bytes of one uncompressed row in the file.
uint64_t RowBytes(const Header& h) { return (static_cast<uint64_t>(h.width) * h.bitCount + 31) / 32 * 4; }

// The end of the pixel data, after the headers and within the file: a run-length
// stream ends where its size says (or with the file), uncompressed rows must all be
// present.
BmpStatus LocatePixels(const Header& h, uint64_t fileSize, uint64_t headersEnd, uint64_t& dataEnd)
{
    if (h.offBits < headersEnd || h.offBits > fileSize) return BmpStatus::BadOffset;
    dataEnd = fileSize;
    if (h.compression == kRle8 || h.compression == kRle4) {
        if (h.sizeImage != 0) {
            if (h.sizeImage > fileSize - h.offBits) return BmpStatus::TruncatedBits;
            dataEnd = h.offBits + h.sizeImage;
        }
    } else if ((fileSize - h.offBits) / RowBytes(h) < static_cast<uint64_t>(h.height)) {
        return BmpStatus::TruncatedBits;
    }
    return BmpStatus::Ok;
}

// One uncompressed row of the file (`src`, RowBytes bytes) into memory row `r` of
// the kept image, whose bits there are still 0.
void DecodeRow(const Header& h, const Palette& palette, const std::array<Channel, 3>& rgb, const uint8_t* src,
               uint64_t r, MonoImage& image)
{
    MonoWriter writer(image);
    uint8_t* dst = image.MemoryRow(static_cast<int32_t>(r));
    const uint64_t keptWidth = static_cast<uint64_t>(image.width);
    const uint64_t usedBytes = (keptWidth + 7) / 8;
    const uint8_t lastMask = static_cast<uint8_t>(0xFF00u >> (keptWidth % 8 == 0 ? 8 : keptWidth % 8));
    const std::array<bool, 256>& black = palette.black;
    switch (h.bitCount) {
    case 1:
        for (uint64_t i = 0; i < usedBytes; ++i) dst[i] = src[i];
        dst[usedBytes - 1] = static_cast<uint8_t>(dst[usedBytes - 1] & lastMask);
        break;
    case 4:
        for (uint64_t x = 0; x < keptWidth; ++x) writer.Put(x, r, black[(x & 1) ? src[x / 2] & 0x0F : src[x / 2] >> 4]);
        break;
    case 8:
        for (uint64_t x = 0; x < keptWidth; ++x) writer.Put(x, r, black[src[x]]);
        break;
    case 24: {
        // Eight pixels to a byte of the (cleared) row at a time, the rest one by one.
        uint64_t x = 0;
        // The bit is IsBlack's without a branch: a black pixel's sum less one more
        // than the most wraps to a number with its top bit set.
        for (; x + 8 <= keptWidth; x += 8) {
            const uint8_t* p = src + 3 * x;
            unsigned byte = 0;
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k, p += 3)
                byte = byte << 1 | (unsigned{p[0]} + p[1] + p[2] - (kBlackSumMost + 1)) >> 31;
            dst[x / 8] = static_cast<uint8_t>(byte);
        }
        for (; x < keptWidth; ++x) writer.Put(x, r, IsBlack(src[3 * x], src[3 * x + 1], src[3 * x + 2]));
        break;
    }
    case 16:
    case 32: {
        const std::span<const uint8_t> row(src, static_cast<size_t>(RowBytes(h)));
        for (uint64_t x = 0; x < keptWidth; ++x) {
            const uint32_t pixel = h.bitCount == 16 ? U16(row, 2 * x) : U32(row, 4 * x);
            writer.Put(x, r, IsBlack(rgb[2].Value(pixel), rgb[1].Value(pixel), rgb[0].Value(pixel)));
        }
        break;
    }
    }
}

} // namespace

struct BmpRowDecoder::State {
    Header h;
    std::array<Channel, 3> rgb{}; // red, green, blue
    Palette palette;
    uint64_t dataEnd = 0;
    DecodedBmp result;
};

BmpRowDecoder::BmpRowDecoder() = default;

BmpRowDecoder::~BmpRowDecoder() = default;

BmpStatus BmpRowDecoder::Begin(std::span<const uint8_t> head, uint64_t fileSize, BmpRegion keep)
{
    state_.reset();
    if (fileSize > kMaxBmpFileBytes) return BmpStatus::TooLarge;
    // Fewer first bytes than the headers may need: the caller's fault, not the file's.
    if (head.size() < std::min<uint64_t>(fileSize, kBmpHeadBytes)) return BmpStatus::Unreadable;
    auto state = std::make_unique<State>();
    Header& h = state->h;
    KeptSize kept;
    if (const BmpStatus s = ReadHeader(head, fileSize, h); s != BmpStatus::Ok) return s;
    if (const BmpStatus s = KeptSizeOf(h, keep, kept); s != BmpStatus::Ok) return s;
    uint64_t at = kFileHeaderSize + h.size;
    if (const BmpStatus s = ReadMasks(head, fileSize, h, at, state->rgb); s != BmpStatus::Ok) return s;
    if (const BmpStatus s = ReadPalette(head, fileSize, h, at, state->palette); s != BmpStatus::Ok) return s;
    if (const BmpStatus s = LocatePixels(h, fileSize, at, state->dataEnd); s != BmpStatus::Ok) return s;

    MonoImage& image = state->result.image;
    image.width = static_cast<int32_t>(kept.width);
    image.height = static_cast<int32_t>(kept.height);
    image.stride = static_cast<uint32_t>(kept.stride);
    image.bits.assign(static_cast<size_t>(kept.stride * kept.height), 0);
    state->result.fileWidth = static_cast<int32_t>(h.width);
    state->result.fileHeight = static_cast<int32_t>(h.height);
    state_ = std::move(state);
    return BmpStatus::Ok;
}

bool BmpRowDecoder::RunLength() const
{
    return state_ && (state_->h.compression == kRle8 || state_->h.compression == kRle4);
}

uint64_t BmpRowDecoder::PixelOffset() const { return state_ ? state_->h.offBits : 0; }

uint64_t BmpRowDecoder::RowBytes() const { return state_ && !RunLength() ? ::RowBytes(state_->h) : 0; }

uint64_t BmpRowDecoder::Rows() const { return state_ && !RunLength() ? static_cast<uint64_t>(state_->h.height) : 0; }

void BmpRowDecoder::Row(uint64_t fileRow, const uint8_t* bytes)
{
    if (!state_ || RunLength()) return;
    const Header& h = state_->h;
    const uint64_t height = static_cast<uint64_t>(h.height);
    if (fileRow >= height) return;
    // Memory rows count from the bottom, so the kept rows are the first ones.
    const uint64_t r = h.topDown ? height - 1 - fileRow : fileRow;
    if (r >= static_cast<uint64_t>(state_->result.image.height)) return;
    DecodeRow(h, state_->palette, state_->rgb, bytes, r, state_->result.image);
}

BmpStatus BmpRowDecoder::DecodeRunLength(std::span<const uint8_t> file)
{
    if (!RunLength()) return BmpStatus::Ok;
    const Header& h = state_->h;
    MonoImage& image = state_->result.image;
    MonoWriter writer(image);
    // Pixels the stream never reaches keep colour 0.
    if (state_->palette.black[0])
        for (int32_t r = 0; r < image.height; ++r) writer.FillRow(r);
    if (state_->dataEnd > file.size() ||
        !::DecodeRunLength(file, h.offBits, state_->dataEnd, h.compression == kRle4, state_->palette.black, writer))
        return BmpStatus::BadRunLength;
    return BmpStatus::Ok;
}

void BmpRowDecoder::Finish(DecodedBmp& out)
{
    out = DecodedBmp{};
    if (!state_) return;
    const Header& h = state_->h;
    // One bit per pixel keeps its bits: which of them print depends on colour 0.
    // Reduced images have the palette white, black: set bits are black and print.
    state_->result.polarity = !RunLength() && h.bitCount == 1 ? (state_->palette.colourZeroBlack ? 0 : 1) : 1;
    out = std::move(state_->result);
    state_.reset();
}

BmpStatus DecodeBmp(std::span<const uint8_t> file, DecodedBmp& out, BmpRegion keep)
{
    out = DecodedBmp{};
    BmpRowDecoder decoder;
    if (const BmpStatus s = decoder.Begin(file, file.size(), keep); s != BmpStatus::Ok) return s;
    if (decoder.RunLength()) {
        if (const BmpStatus s = decoder.DecodeRunLength(file); s != BmpStatus::Ok) return s;
    } else {
        for (uint64_t row = 0; row < decoder.Rows(); ++row)
            decoder.Row(row, file.data() + decoder.PixelOffset() + row * decoder.RowBytes());
    }
    decoder.Finish(out);
    return BmpStatus::Ok;
}
