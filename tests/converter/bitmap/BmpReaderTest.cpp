// The BMP reader: one small picture stored in every accepted layout decodes to the
// same 1-bit image, colours fall on the right side of black and white, and crafted
// headers are refused without a byte read beyond the file (the suite runs under
// the address sanitizer in CI).
#include "BitmapTestSupport.h"

#include "bitmap/BmpReader.h"

#include <algorithm>
#include <functional>

namespace {

using namespace cnvtest;

// The picture, top row first ('X' black), 10 x 3 pixels: an odd width that leaves
// padding in every row.
const char* const kPicture[3] = {
    "X.X.X.X.XX",
    "XXXXX.....",
    ".........X",
};

// Its 1-bit image with set bits black, bottom row first, 4 bytes a row.
const Bytes kPictureBits = {
    0x00, 0x40, 0x00, 0x00, // .........X
    0xF8, 0x00, 0x00, 0x00, // XXXXX.....
    0xAA, 0xC0, 0x00, 0x00, // X.X.X.X.XX
};

// The same bits with clear bits black (a 1-bit file whose colour 0 is black).
const Bytes kPictureBitsInverted = {
    0xFF, 0x80, 0x00, 0x00, 0x07, 0xC0, 0x00, 0x00, 0x55, 0x00, 0x00, 0x00,
};

// File rows from the picture for formats of whole bytes per pixel: `black` and
// `white` are one pixel's bytes; rows are padded to 4 bytes.
Bytes PictureRows(const Bytes& black, const Bytes& white, bool topDown)
{
    Bytes out;
    for (int i = 0; i < 3; ++i) {
        // Files store rows bottom row first unless top-down, so the bottom-up case takes picture
        // row 2 first, and `i` runs 0 to 2 only in the top-down case.
        const char* row = kPicture[topDown ? i : 2 - i];
        size_t n = 0;
        for (const char* p = row; *p; ++p) {
            const Bytes& px = *p == 'X' ? black : white;
            out.insert(out.end(), px.begin(), px.end());
            n += px.size();
        }
        // Pads the row with zero bytes to a multiple of 4. For example, 10 pixels of 3 bytes make
        // 30, padded to 32; 10 pixels of 1 byte make 10, padded to 12.
        for (; n % 4 != 0; ++n) out.push_back(0);
    }
    return out;
}

// Builds 256 white entries with black only at `index`. The 8-bit case uses 200 (0xC8) for black
// pixels and index 0 for white ones.
std::vector<Bgr> Palette256WithBlackAt(size_t index)
{
    std::vector<Bgr> p(256, kWhite);
    p[index] = kBlack;
    return p;
}

// Holds one case: `bits` points at the decoded rows the case expects, and `polarity` is the value
// the decoder must report. Here it is 1 with kPictureBits and 0 with kPictureBitsInverted.
struct LayoutCase {
    const char* name;
    BmpFile file;
    const Bytes* bits;
    int polarity;
};

// One BmpFile is changed step by step, and each push_back copies its current state. Any field a
// case sets carries into every later case until it is put back, as headerSize, height, colorsUsed
// and masks are, so reordering the cases changes what they test.
std::vector<LayoutCase> LayoutCases()
{
    std::vector<LayoutCase> cases;
    BmpFile f;
    f.width = 10;
    f.height = 3;

    // 1 bit, palette white, black; the padding bits of the bottom row are set in
    // the file and must not survive.
    f.bitCount = 1;
    f.palette = {kWhite, kBlack};
    // In the bottom row 0x00, 0x7F, 0xFF, 0xFF, pixel 9 is bit 0x40 of byte 1. Every other set bit
    // is padding, so the expected byte 1 is 0x40.
    f.pixels = {0x00, 0x7F, 0xFF, 0xFF, 0xF8, 0x00, 0x00, 0x00, 0xAA, 0xC0, 0x00, 0x00};
    cases.push_back({"1 bit, colour 0 white", f, &kPictureBits, 1});

    // The 12-byte header keeps the same palette and pixels, so only the header layout differs from
    // the case before.
    f.headerSize = 12;
    cases.push_back({"1 bit, core header", f, &kPictureBits, 1});
    f.headerSize = 40;

    // A negative height marks top-down rows, so the same three rows are stored in the opposite
    // order. The expected bits stay bottom row first.
    f.height = -3;
    f.pixels = {0xAA, 0xC0, 0x00, 0x00, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00};
    cases.push_back({"1 bit, top-down", f, &kPictureBits, 1});
    f.height = 3;

    f.palette = {kBlack, kWhite};
    // With colour 0 black, the stored bits are the inverse of kPictureBits. The expected result is
    // these bits unchanged with polarity 0, not bits flipped back.
    f.pixels = {0xFF, 0x80, 0x00, 0x00, 0x07, 0xC0, 0x00, 0x00, 0x55, 0x00, 0x00, 0x00};
    cases.push_back({"1 bit, colour 0 black", f, &kPictureBitsInverted, 0});

    // 4 bits: index 0 white, 3 black, 7 light grey (white); 8 colours in use.
    f.bitCount = 4;
    f.colorsUsed = 8;
    f.palette = {kWhite, kWhite, kWhite, kBlack, kWhite, kWhite, kWhite, {0x80, 0x80, 0x80}};
    // Each row holds 10 nibbles in 5 bytes, padded to 8. The bottom row reads 0,7,0,0,7,0,0,0,0,3,
    // so only pixel 9 (index 3) is black. Grey 0x80 sums to 384, past the 382 that still counts as
    // black, so index 7 falls to white.
    f.pixels = {0x07, 0x00, 0x70, 0x00, 0x03, 0x00, 0x00, 0x00, 0x33, 0x33, 0x30, 0x70,
                0x00, 0x00, 0x00, 0x00, 0x30, 0x30, 0x30, 0x30, 0x33, 0x00, 0x00, 0x00};
    cases.push_back({"4 bits", f, &kPictureBits, 1});
    // Putting colours used back to 0 makes the next 8-bit case announce a full palette of 256
    // entries.
    f.colorsUsed = 0;

    // 8 bits, a full palette (colours used 0) with black at 200.
    f.bitCount = 8;
    f.palette = Palette256WithBlackAt(200);
    f.pixels = PictureRows({0xC8}, {0x00}, false);
    cases.push_back({"8 bits", f, &kPictureBits, 1});

    f.headerSize = 108;
    cases.push_back({"8 bits, 108-byte header", f, &kPictureBits, 1});
    f.headerSize = 40;

    f.palette.clear();
    f.bitCount = 24;
    // The black pixel sums 0x10 + 0x20 + 0x30 = 96 and the white one 240 + 224 + 208 = 672, so
    // neither sits near the boundary.
    f.pixels = PictureRows({0x10, 0x20, 0x30}, {0xF0, 0xE0, 0xD0}, false);
    cases.push_back({"24 bits", f, &kPictureBits, 1});

    f.height = -3;
    f.pixels = PictureRows({0x10, 0x20, 0x30}, {0xF0, 0xE0, 0xD0}, true);
    cases.push_back({"24 bits, top-down", f, &kPictureBits, 1});
    f.height = 3;

    // 32 bits: the fourth byte is not a colour.
    f.bitCount = 32;
    f.pixels = PictureRows({0x00, 0x00, 0x00, 0xFF}, {0xFF, 0xFF, 0xFF, 0x00}, false);
    cases.push_back({"32 bits", f, &kPictureBits, 1});

    // 16 bits, 5-5-5: a dark grey (3, 3, 3) and white.
    f.bitCount = 16;
    // Read little-endian, 0x0C63 splits into three 5-bit fields of 3 each, and 0x7FFF into three
    // of 31.
    f.pixels = PictureRows({0x63, 0x0C}, {0xFF, 0x7F}, false);
    cases.push_back({"16 bits, 5-5-5", f, &kPictureBits, 1});

    // 16 bits, 5-6-5 masks after a 40-byte header.
    f.compression = 3;
    // Compression 3 stays set for the 32-bit case that follows, which supplies its own masks.
    f.masks = {0xF800, 0x07E0, 0x001F};
    f.pixels = PictureRows({0x00, 0x00}, {0xFF, 0xFF}, false);
    cases.push_back({"16 bits, masks after the header", f, &kPictureBits, 1});

    // 32 bits, masks inside a 124-byte header, red in byte 1, green in byte 2, blue
    // in byte 3: the black pixel would read as light in the plain byte order.
    f.headerSize = 124;
    f.bitCount = 32;
    f.masks = {0x0000FF00, 0x00FF0000, 0xFF000000};
    // Under the masks, the black pixel FF FF 00 00 gives red 255, green 0 and blue 0, a sum of
    // 255. Read as bytes 0 to 2 it would sum 510 and turn white. The white pixel gives 765 either
    // way.
    f.pixels = PictureRows({0xFF, 0xFF, 0x00, 0x00}, {0x00, 0xFF, 0xFF, 0xFF}, false);
    cases.push_back({"32 bits, masks in a 124-byte header", f, &kPictureBits, 1});
    f.headerSize = 40;
    // Clearing the masks here matters because compression is set again just below, so no later
    // case inherits masks.
    f.masks.clear();

    // Run-length 8 bits, palette white, black: runs, an absolute stretch, end marks.
    f.bitCount = 8;
    f.compression = 1;
    f.colorsUsed = 2;
    f.palette = {kWhite, kBlack};
    // Bottom row: 9 of index 0, 1 of index 1, end of line. Middle row: 5 of index 1, 5 of index 0,
    // end of line. Top row: an absolute stretch of 10 indexes (even, so no pad), then the
    // end-of-bitmap mark 00 01.
    f.pixels = {0x09, 0x00, 0x01, 0x01, 0x00, 0x00, 0x05, 0x01, 0x05, 0x00, 0x00, 0x00, 0x00,
                0x0A, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x01, 0x00, 0x01};
    // Declares the image size as the stream's 26 bytes. The next case sets it back to 0.
    f.sizeImage = static_cast<uint32_t>(f.pixels.size());
    cases.push_back({"run-length 8 bits", f, &kPictureBits, 1});

    // Run-length 4 bits: nibble pairs, an absolute stretch of 10 nibbles (5 bytes
    // and one pad byte); no size given.
    f.bitCount = 4;
    f.compression = 2;
    f.sizeImage = 0;
    // A run's byte holds two nibbles used alternately: 09 00 is 9 white, 01 10 is 1 black. The
    // stretch 00 0A reads 10 nibbles from 10 10 10 10 11, then one 00 pad keeps the 5 bytes even
    // before the end mark 00 01.
    f.pixels = {0x09, 0x00, 0x01, 0x10, 0x00, 0x00, 0x05, 0x11, 0x05, 0x00, 0x00,
                0x00, 0x00, 0x0A, 0x10, 0x10, 0x10, 0x10, 0x11, 0x00, 0x00, 0x01};
    cases.push_back({"run-length 4 bits", f, &kPictureBits, 1});
    return cases;
}

TEST(BmpReaderTest, EveryLayoutOfOnePictureGivesItsBits)
{
    for (const LayoutCase& c : LayoutCases()) {
        SCOPED_TRACE(c.name);
        const Bytes file = c.file.Build();
        DecodedBmp out;
        ASSERT_EQ(BmpStatus::Ok, DecodeBmp(file, out));
        EXPECT_EQ(10, out.image.width);
        EXPECT_EQ(3, out.image.height);
        // Ten 1-bit pixels need 2 bytes, and each row is held at 4 bytes, matching the 4-byte rows
        // of kPictureBits.
        EXPECT_EQ(4u, out.image.stride);
        EXPECT_EQ(*c.bits, out.image.bits);
        EXPECT_EQ(c.polarity, out.polarity);
    }
}

TEST(BmpReaderTest, ColoursFallToTheNearerOfBlackAndWhite)
{
    // 24 bits, one row of six pixels (blue, green, red), then the row's padding.
    BmpFile f;
    f.width = 6;
    f.height = 1;
    f.bitCount = 24;
    // Channel sums of 382 or less are expected black and 383 or more white. Pure red sums 255 and
    // yellow 510.
    f.pixels = {
        0x7F, 0x7F, 0x80, // sum 382: black
        0x80, 0x7F, 0x80, // sum 383: white
        0x00, 0x00, 0xFF, // pure red: black
        0x00, 0xFF, 0xFF, // yellow: white
        0xFF, 0xFF, 0xFF, // white
        0x00, 0x00, 0x00, // black
        0x00, 0x00,
    };
    DecodedBmp out;
    ASSERT_EQ(BmpStatus::Ok, DecodeBmp(f.Build(), out));
    // The first pixel takes the top bit. Black pixels 0, 2 and 5 give 1010 0100, that is 0xA4.
    EXPECT_EQ(Bytes({0xA4, 0x00, 0x00, 0x00}), out.image.bits); // X.X..X

    // 16 bits, 5-5-5: channels scaled to 0..255 with rounding (15 -> 123, 16 -> 132).
    f.width = 2;
    f.bitCount = 16;
    // Little-endian 0x41EF has red 10000 (16), green 01111 (15) and blue 01111 (15). Scaling by
    // 255/31 with rounding gives 132 and 123.
    f.pixels = {0xEF, 0x41,  // red 16, green 15, blue 15: 132 + 123 + 123 = 378, black
                0x0F, 0x42}; // red 16, green 16, blue 15: 387, white
    ASSERT_EQ(BmpStatus::Ok, DecodeBmp(f.Build(), out));
    EXPECT_EQ(Bytes({0x80, 0x00, 0x00, 0x00}), out.image.bits);

    // 5-6-5 masks: green 50 of 63 -> 202, blue 22 of 31 -> 181 (a cut-off 180 would
    // make the sum 382, black), blue 21 -> 173.
    f.compression = 3;
    f.masks = {0xF800, 0x07E0, 0x001F};
    // 0x0656 has green 110010 (50) and blue 10110 (22). 50 × 255 / 63 = 202.4 and 22 × 255 / 31 =
    // 181.0, each rounded to the nearest whole value.
    f.pixels = {0x56, 0x06,  // 0 + 202 + 181 = 383: white
                0x55, 0x06}; // 0 + 202 + 173 = 375: black
    ASSERT_EQ(BmpStatus::Ok, DecodeBmp(f.Build(), out));
    // Only the second pixel (sum 375) is black, so only bit 0x40 is set.
    EXPECT_EQ(Bytes({0x40, 0x00, 0x00, 0x00}), out.image.bits);
}

TEST(BmpReaderTest, RunLengthStreamsKeepColourZeroWhereTheyDoNotDraw)
{
    struct Case {
        const char* name;
        std::vector<Bgr> palette;
        Bytes stream;
        Bytes bits; // bottom row first
    };
    const Case cases[] = {
        // Move 2 right and 1 up, draw 2 of colour 1, end: colour 0 is black.
        {"delta over black",
         {kBlack, kWhite},
         {0x00, 0x02, 0x02, 0x01, 0x02, 0x01, 0x00, 0x01},
         {0xF0, 0, 0, 0, 0xC0, 0, 0, 0}},
        {"delta over white",
         {kWhite, kBlack},
         {0x00, 0x02, 0x02, 0x01, 0x02, 0x01, 0x00, 0x01},
         {0x00, 0, 0, 0, 0x30, 0, 0, 0}},
        // Runs beyond the row's end and rows beyond the top are dropped, not written.
        {"overlong run",
         {kWhite, kBlack},
         {0xFF, 0x01, 0x00, 0x00, 0x03, 0x01, 0x00, 0x00, 0x09, 0x01, 0x00, 0x01},
         {0xF0, 0, 0, 0, 0xE0, 0, 0, 0}},
        // A stream that ends between commands, without its end mark, keeps what it drew.
        {"no end mark", {kWhite, kBlack}, {0x01, 0x01}, {0x80, 0, 0, 0, 0x00, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFile f;
        f.width = 4;
        f.height = 2;
        f.bitCount = 8;
        f.compression = 1;
        f.colorsUsed = 2;
        f.palette = c.palette;
        f.pixels = c.stream;
        DecodedBmp out;
        ASSERT_EQ(BmpStatus::Ok, DecodeBmp(f.Build(), out));
        EXPECT_EQ(c.bits, out.image.bits);
        // Polarity stays 1 for run-length streams even when colour 0 is black, as the "delta over
        // black" case shows: its undrawn pixels come out as set bits.
        EXPECT_EQ(1, out.polarity);
    }
}

TEST(BmpReaderTest, RegionKeepsTheLeftColumnsAndBottomRowsOfEveryLayout)
{
    // 9 x 2 of the 10 x 3 picture: its bottom two memory rows without pixel 9.
    for (const LayoutCase& c : LayoutCases()) {
        SCOPED_TRACE(c.name);
        // The first 8 bytes are the bottom two rows at stride 4. Masking bytes 1 and 5 with 0x80
        // keeps pixel 8 and drops pixel 9 (bit 0x40). Byte 0 holds pixels 0 to 7 and stays whole.
        Bytes expected(c.bits->begin(), c.bits->begin() + 8);
        expected[1] &= 0x80;
        expected[5] &= 0x80;
        DecodedBmp out;
        ASSERT_EQ(BmpStatus::Ok, DecodeBmp(c.file.Build(), out, BmpRegion{9, 2}));
        EXPECT_EQ(9, out.image.width);
        EXPECT_EQ(2, out.image.height);
        EXPECT_EQ(4u, out.image.stride);
        EXPECT_EQ(expected, out.image.bits);
        // The kept image shrinks to the region, while the file's own size is still reported as 10
        // x 3.
        EXPECT_EQ(10, out.fileWidth);
        EXPECT_EQ(3, out.fileHeight);
        EXPECT_EQ(c.polarity, out.polarity);
    }
}

TEST(BmpReaderTest, TinyRunLengthFileDeclaringAHugeImageCostsOnlyTheRegion)
{
    // 255 black pixels, end of line, 10 right and 200 up, 4 black pixels, end.
    BmpFile f;
    f.bitCount = 8;
    f.compression = 1;
    f.colorsUsed = 2;
    f.palette = {kWhite, kBlack};
    // Decoded: FF 01 draws 255 black on row 0, 00 00 moves to row 1, 00 02 0A C8 moves 10 right
    // and 200 up to row 201, 04 01 draws x 10 to 13, and 00 01 ends.
    f.pixels = {0xFF, 0x01, 0x00, 0x00, 0x00, 0x02, 0x0A, 0xC8, 0x04, 0x01, 0x00, 0x01};
    struct Case {
        int32_t width, height;
        BmpRegion keep;
        BmpStatus status;
        int32_t keptWidth, keptHeight;
    };
    const Case cases[] = {
        {2000000, 1000, {2560, 2560}, BmpStatus::Ok, 2560, 1000},
        {100000000, 100000000, {2560, 2560}, BmpStatus::Ok, 2560, 2560},
        {100, 300, {2560, 2560}, BmpStatus::Ok, 100, 300},
        // The whole of it is still beyond what any label can use.
        {100000000, 100000000, kWholeBmp, BmpStatus::TooLarge, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        f.width = c.width;
        f.height = c.height;
        const Bytes file = f.Build();
        // Every case's file stays under 128 bytes, so any cost beyond that comes only from the
        // declared size and the region.
        ASSERT_LT(file.size(), 128u);
        DecodedBmp out;
        ASSERT_EQ(c.status, DecodeBmp(file, out, c.keep));
        EXPECT_EQ(c.keptWidth, out.image.width);
        EXPECT_EQ(c.keptHeight, out.image.height);
        // A refused file must leave 0 x 0 and no bytes (StrideFor(0) × 0). An accepted one holds
        // exactly stride times kept height.
        EXPECT_EQ(MonoImage::StrideFor(static_cast<uint64_t>(c.keptWidth)) * static_cast<uint64_t>(c.keptHeight),
                  out.image.bits.size());
        if (c.status != BmpStatus::Ok) continue;
        // Only rows 0 to 201 can hold drawn pixels. The height can be below 202, as in the 300-row
        // case, where every row is checked.
        const int32_t drawn = std::min(out.image.height, 202);
        for (int32_t row = 0; row < drawn; ++row)
            for (int32_t x = 0; x < out.image.width; ++x) {
                const bool black = (row == 0 && x < 255) || (row == 201 && x >= 10 && x < 14);
                ASSERT_EQ(black, out.image.Bit(x, row)) << x << "," << row;
            }
        // Every byte from row `drawn` onward must be zero, including padding past the kept width.
        const auto rest = out.image.bits.begin() + static_cast<ptrdiff_t>(out.image.stride) * drawn;
        EXPECT_TRUE(std::all_of(rest, out.image.bits.end(), [](uint8_t b) { return b == 0; }));
    }
}

// A valid 10 x 3 file of 24 bits to craft from.
BmpFile Base24()
{
    BmpFile f;
    f.width = 10;
    f.height = 3;
    f.bitCount = 24;
    f.pixels = PictureRows({0, 0, 0}, {0xFF, 0xFF, 0xFF}, false);
    return f;
}

BmpFile Base8(uint32_t compression)
{
    // A 4 x 2 file of 8 bits needs no row padding: plain data is 8 index bytes. The run-length
    // stream is 04 01 (four of colour 1) followed by the end mark 00 01.
    BmpFile f;
    f.width = 4;
    f.height = 2;
    f.bitCount = 8;
    f.compression = compression;
    f.colorsUsed = 2;
    f.palette = {kWhite, kBlack};
    f.pixels = compression == 0 ? Bytes(8, 0) : Bytes{0x04, 0x01, 0x00, 0x01};
    return f;
}

// Writes `value` little-endian over the four bytes at `at`. It does no bounds check, so `at + 3`
// must lie inside `file`.
void SetU32(Bytes& file, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) file[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(BmpReaderTest, CraftedFilesAreRefusedWithinTheirBytes)
{
    struct Case {
        const char* name;
        std::function<Bytes()> file;
        BmpStatus status;
    };
    // `built` and `with` take the BmpFile by value, so each case changes its own fresh copy of
    // Base24 or Base8.
    auto built = [](BmpFile f) { return f.Build(); };
    auto with = [](BmpFile f, const std::function<void(BmpFile&)>& change) {
        change(f);
        return f.Build();
    };
    auto cut = [](Bytes b, size_t drop) {
        b.resize(b.size() - drop);
        return b;
    };
    const Case cases[] = {
        {"empty", [] { return Bytes{}; }, BmpStatus::TooShort},
        {"file header only", [&] { return cut(built(Base24()), Base24().Build().size() - 14); }, BmpStatus::TooShort},
        {"ends inside the info header", [&] { return cut(built(Base24()), Base24().Build().size() - 30); },
         BmpStatus::TooShort},
        {"no signature", [&] { return with(Base24(), [](BmpFile& f) { f.signature[1] = 'X'; }); },
         BmpStatus::NotBitmap},
        {"header size 20", [&] { return with(Base24(), [](BmpFile& f) { f.headerSize = 20; }); },
         BmpStatus::BadHeaderSize},
        {"header size 0xFFFFFFFF",
         [&] {
             // Offset 14 is the first field after the 14-byte file header, the info header's size,
             // overwritten here in the built bytes.
             Bytes b = built(Base24());
             SetU32(b, 14, 0xFFFFFFFF);
             return b;
         },
         BmpStatus::BadHeaderSize},
        {"width 0", [&] { return with(Base24(), [](BmpFile& f) { f.width = 0; }); }, BmpStatus::BadDimensions},
        {"width negative", [&] { return with(Base24(), [](BmpFile& f) { f.width = -10; }); }, BmpStatus::BadDimensions},
        {"height 0", [&] { return with(Base24(), [](BmpFile& f) { f.height = 0; }); }, BmpStatus::BadDimensions},
        {"core width 0",
         [&] {
             return with(Base24(), [](BmpFile& f) {
                 f.headerSize = 12;
                 f.width = 0;
             });
         },
         BmpStatus::BadDimensions},
        {"height of the most negative value", [&] { return with(Base24(), [](BmpFile& f) { f.height = INT32_MIN; }); },
         BmpStatus::TooLarge},
        {"width and height beyond any label",
         [&] {
             // Only 96 pixel bytes follow, yet the expected status is TooLarge, not TruncatedBits,
             // so the size check comes first.
             return with(Base24(), [](BmpFile& f) {
                 f.width = 100000;
                 f.height = 100000;
             });
         },
         BmpStatus::TooLarge},
        {"two planes", [&] { return with(Base24(), [](BmpFile& f) { f.planes = 2; }); }, BmpStatus::BadPlanes},
        {"2 bits", [&] { return with(Base24(), [](BmpFile& f) { f.bitCount = 2; }); }, BmpStatus::BadFormat},
        {"0 bits (embedded image)",
         [&] {
             return with(Base24(), [](BmpFile& f) {
                 f.bitCount = 0;
                 f.compression = 4;
             });
         },
         BmpStatus::BadFormat},
        {"24 bits run-length", [&] { return with(Base24(), [](BmpFile& f) { f.compression = 1; }); },
         BmpStatus::BadFormat},
        {"run-length top-down", [&] { return with(Base8(1), [](BmpFile& f) { f.height = -2; }); },
         BmpStatus::BadFormat},
        {"masks on 24 bits", [&] { return with(Base24(), [](BmpFile& f) { f.compression = 3; }); },
         BmpStatus::BadFormat},
        {"compression 0x7FFFFFFF", [&] { return with(Base24(), [](BmpFile& f) { f.compression = 0x7FFFFFFF; }); },
         BmpStatus::BadFormat},
        {"masks not contiguous",
         [&] {
             // 0x0015 is 10101, a blue mask with gaps. The 24 pixel bytes cannot hold three
             // 20-byte rows, yet BadMasks is expected.
             return with(Base24(), [](BmpFile& f) {
                 f.bitCount = 16;
                 f.compression = 3;
                 f.masks = {0x7C00, 0x03E0, 0x0015};
                 f.pixels = Bytes(24, 0);
             });
         },
         BmpStatus::BadMasks},
        {"masks overlapping",
         [&] {
             return with(Base24(), [](BmpFile& f) {
                 f.bitCount = 16;
                 f.compression = 3;
                 // 0xFC00 and 0x07E0 share bit 0x0400.
                 f.masks = {0xFC00, 0x07E0, 0x001F};
                 f.pixels = Bytes(24, 0);
             });
         },
         BmpStatus::BadMasks},
        {"mask wider than the pixel",
         [&] {
             return with(Base24(), [](BmpFile& f) {
                 f.bitCount = 16;
                 f.compression = 3;
                 // 0x1F0000 lies wholly above bit 15 of a 16-bit pixel.
                 f.masks = {0x1F0000, 0x03E0, 0x001F};
                 f.pixels = Bytes(24, 0);
             });
         },
         BmpStatus::BadMasks},
        {"masks cut off after the header",
         [&] {
             BmpFile f = Base24();
             f.bitCount = 16;
             f.compression = 3;
             f.pixels.clear();
             Bytes b = f.Build();
             // Keeps 6 bytes after the 14-byte file header and the 40-byte info header, half of
             // three 4-byte masks.
             b.resize(14 + 40 + 6);
             return b;
         },
         BmpStatus::TooShort},
        {"palette cut off", [&] { return cut(with(Base8(0), [](BmpFile& f) { f.pixels.clear(); }), 3); },
         BmpStatus::BadPalette},
        {"full palette announced, two entries present",
         [&] {
             return with(Base8(0), [](BmpFile& f) {
                 // For 8 bits, colours used 0 announces 256 entries. With the pixels cleared, the
                 // file ends after the 2 written ones.
                 f.colorsUsed = 0;
                 f.pixels.clear();
             });
         },
         BmpStatus::BadPalette},
        {"colours used 0xFFFFFFFF",
         [&] {
             return with(Base8(0), [](BmpFile& f) {
                 f.colorsUsed = 0xFFFFFFFF;
                 f.pixels.clear();
             });
         },
         BmpStatus::BadPalette},
        {"colours used beyond 256: only 256 are read",
         [&] {
             return with(Base8(0), [](BmpFile& f) {
                 // 256 entries and 8 pixel bytes are written. Reading 300 entries would need 1200
                 // bytes, more than the file holds, so Ok shows the count is capped at 256.
                 f.colorsUsed = 300;
                 f.palette = std::vector<Bgr>(256, kWhite);
             });
         },
         BmpStatus::Ok},
        {"data offset 0", [&] { return with(Base24(), [](BmpFile& f) { f.offBits = 0; }); }, BmpStatus::BadOffset},
        {"data offset inside the header", [&] { return with(Base24(), [](BmpFile& f) { f.offBits = 40; }); },
         BmpStatus::BadOffset},
        {"data offset beyond the file", [&] { return with(Base24(), [](BmpFile& f) { f.offBits = 0xFFFFFFF0; }); },
         BmpStatus::BadOffset},
        {"pixel data one byte short", [&] { return cut(built(Base24()), 1); }, BmpStatus::TruncatedBits},
        {"data offset shifted past the rows",
         [&] { return with(Base24(), [](BmpFile& f) { f.offBits = 14 + 40 + 4; }); }, BmpStatus::TruncatedBits},
        {"a very wide row",
         [&] {
             // The 4 MiB row is not refused as too large, but the 96 bytes present fall short of
             // it.
             return with(Base24(), [](BmpFile& f) {
                 f.width = 1 << 20;
                 f.height = 1;
                 f.bitCount = 32;
             });
         },
         BmpStatus::TruncatedBits},
        {"run-length size beyond the file", [&] { return with(Base8(1), [](BmpFile& f) { f.sizeImage = 100; }); },
         BmpStatus::TruncatedBits},
        {"run-length absolute stretch cut off",
         [&] { return with(Base8(1), [](BmpFile& f) {
                   // 00 05 announces an absolute stretch of 5 indexes, but only 3 follow.
                   f.pixels = {0x00, 0x05, 0x01, 0x01, 0x01};
               }); },
         BmpStatus::BadRunLength},
        {"run-length move cut off", [&] { return with(Base8(1), [](BmpFile& f) {
                                              // A move (00 02) needs two offset bytes, and only
                                              // one follows.
                                              f.pixels = {0x00, 0x02, 0x01};
                                          }); },
         BmpStatus::BadRunLength},
        {"run-length command cut in half",
         [&] { return with(Base8(1), [](BmpFile& f) {
                   // 02 01 is a complete run. The trailing 03 has no colour byte after it.
                   f.pixels = {0x02, 0x01, 0x03};
               }); }, BmpStatus::BadRunLength},
        {"run-length 4 bits stretch without its pad",
         [&] {
             return with(Base8(1), [](BmpFile& f) {
                 f.bitCount = 4;
                 f.compression = 2;
                 // Three nibbles fit in 10 10. The missing pad byte at the very end of the stream
                 // is still accepted.
                 f.pixels = {0x00, 0x03, 0x10, 0x10};
             });
         },
         BmpStatus::Ok},
        {"run-length 4 bits stretch cut off",
         [&] {
             return with(Base8(1), [](BmpFile& f) {
                 f.bitCount = 4;
                 f.compression = 2;
                 // Five nibbles need 3 bytes, and only 2 follow.
                 f.pixels = {0x00, 0x05, 0x10, 0x10};
             });
         },
         BmpStatus::BadRunLength},
        {"run-length size shorter than the stream",
         [&] {
             return with(Base8(1), [](BmpFile& f) {
                 f.pixels = {0x00, 0x04, 1, 1, 1, 1, 0x00, 0x01};
                 // A size of 5 cuts the stream after 00 04 1 1 1, inside the stretch, so the
                 // declared size bounds the stream even though more bytes follow.
                 f.sizeImage = 5;
             });
         },
         BmpStatus::BadRunLength},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = c.file();
        DecodedBmp out;
        // A width of 99 set beforehand shows that every refusal resets the output to 0 width and
        // no bits.
        out.image.width = 99;
        EXPECT_EQ(c.status, DecodeBmp(file, out));
        if (c.status != BmpStatus::Ok) {
            EXPECT_EQ(0, out.image.width);
            EXPECT_TRUE(out.image.bits.empty());
        }
    }
}

} // namespace
