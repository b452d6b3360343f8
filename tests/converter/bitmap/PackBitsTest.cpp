// The printer's run-length rows: hand-packed rows byte for byte, rows packed apart,
// the worst case the output buffers are sized for, and a round trip through a
// decoder written from the format.
#include "BitmapTestSupport.h"

#include "core/ConverterError.h"
#include "bitmap/PackBits.h"

#include <random>

namespace {

using namespace cnvtest;

Bytes Pack(const Bytes& row)
{
    // The eight bytes of 0xEE beyond the worst case act as a guard that the encoder must leave
    // alone.
    Bytes out(CCnvPackbits::WorstCase(row.size()) + 8, 0xEE);
    const uint32_t n = CCnvPackbits().EncodePackBits(row.data(), static_cast<uint32_t>(row.size()), out.data());
    EXPECT_LE(n, CCnvPackbits::WorstCase(row.size()));
    // Nothing beyond the packed size is touched.
    for (size_t i = n; i < out.size(); ++i) EXPECT_EQ(0xEE, out[i]) << "byte " << i;
    out.resize(n);
    return out;
}

// Consecutive byte values, wrapping at 256. No two neighbours are equal, so they can only pack as
// literals.
Bytes Counting(int from, int count)
{
    Bytes b;
    for (int i = 0; i < count; ++i) b.push_back(static_cast<uint8_t>(from + i));
    return b;
}

// The cases show the format. A control byte c of 0 to 127 is followed by c + 1 literal bytes, and
// c of 0x80 to 0xFF repeats the next byte 257 - c times. For example, a run of 130 is 0x80 (129
// bytes) then 0x00 0xFF for the last single byte. Runs of two are packed as runs, and a literal
// holds at most 128 bytes.
TEST(PackBitsTest, RowsPackByteForByte)
{
    struct Case {
        const char* name;
        Bytes row;
        Bytes packed;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"one byte", {0x07}, {0x00, 0x07}},
        {"run of 2", {0xFF, 0xFF}, {0xFF, 0xFF}},
        {"run of 3", {0x00, 0x00, 0x00}, {0xFE, 0x00}},
        {"literal then pair", {0x41, 0x42, 0x42}, {0x01, 0x41, 0x42, 0x00, 0x42}},
        {"literal of 3", {0x41, 0x42, 0x43}, {0x02, 0x41, 0x42, 0x43}},
        {"run then single", {0x41, 0x41, 0x42}, {0xFF, 0x41, 0x00, 0x42}},
        {"pair inside", {0x00, 0xFF, 0xFF, 0x00}, {0x01, 0x00, 0xFF, 0x01, 0xFF, 0x00}},
        {"pairs from the second byte",
         {0x01, 0x02, 0x02, 0x03, 0x03, 0x04},
         {0x01, 0x01, 0x02, 0x01, 0x02, 0x03, 0x01, 0x03, 0x04}},
        {"run of 128", Bytes(128, 0xFF), {0x81, 0xFF}},
        {"run of 129", Bytes(129, 0xFF), {0x80, 0xFF}},
        {"run of 130", Bytes(130, 0xFF), {0x80, 0xFF, 0x00, 0xFF}},
        {"run of 131", Bytes(131, 0xAB), {0x80, 0xAB, 0xFF, 0xAB}},
        {"run of 258", Bytes(258, 0x00), {0x80, 0x00, 0x80, 0x00}},
        {"literal of 128", Counting(0, 128), Concat({{0x7F}, Counting(0, 128)})},
        {"literal of 129", Counting(0, 129), Concat({{0x7F}, Counting(0, 128), {0x00, 0x80}})},
        {"literal of 130", Counting(0, 130), Concat({{0x7F}, Counting(0, 128), {0x01, 0x80, 0x81}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.packed, Pack(c.row));
    }
}

TEST(PackBitsTest, RowsArePackedApart)
{
    // Two rows of two zero bytes: two runs, never one run of four.
    const Bytes raster = {0x00, 0x00, 0x00, 0x00, 0x12, 0x34};
    Bytes out(3 * CCnvPackbits::WorstCase(2), 0xEE);
    // Each of the three 2-byte rows is packed on its own, so the two zero rows give FF 00 twice.
    const uint64_t n = CCnvPackbits().EncodeRows(raster.data(), 2, 3, out.data(), out.size());
    out.resize(n);
    EXPECT_EQ(Bytes({0xFF, 0x00, 0xFF, 0x00, 0x01, 0x12, 0x34}), out);
}

TEST(PackBitsTest, OutputTooSmallForTheWorstCaseIsRefusedUntouched)
{
    const Bytes raster(8, 0);
    // One byte short of row count times the worst case of a row. The call throws before writing
    // anything, even though these zero rows would pack into four bytes.
    Bytes out(2 * CCnvPackbits::WorstCase(4) - 1, 0xEE);
    EXPECT_THROW(CCnvPackbits().EncodeRows(raster.data(), 4, 2, out.data(), out.size()), InvalidArgumentError);
    EXPECT_EQ(Bytes(out.size(), 0xEE), out);
}

TEST(PackBitsTest, RandomRowsComeBackWithinTheWorstCase)
{
    std::mt19937 random(20240611);
    for (int round = 0; round < 400; ++round) {
        const size_t length = random() % 700;
        // Few distinct values give runs and pairs; many give literals.
        const unsigned values = 1 + random() % (round % 3 == 0 ? 3 : 256);
        Bytes row(length);
        for (auto& b : row) b = static_cast<uint8_t>(random() % values);
        const Bytes packed = Pack(row);
        // UnpackRows decodes the packed bytes independently of the encoder. Pack has already
        // checked the worst-case bound and the guard bytes.
        ASSERT_EQ(row, UnpackRows(packed)) << "round " << round;
    }
}

} // namespace
