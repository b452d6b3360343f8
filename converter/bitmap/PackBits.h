#pragma once
// CCnvPackbits: the printer's run-length code for raster rows. Each row is packed on
// its own (runs never cross rows):
// - a run of r >= 2 equal bytes (at most 129) is the byte 1 - r (0xFF for 2 down to
//   0x81 for 128, 0x80 for 129) and the repeated byte;
// - otherwise a literal of n bytes (at most 128) is the byte n - 1 and the n bytes.
//   A literal grows while each byte differs from the one before it and stops before
//   the first byte that repeats its predecessor, so the first byte of an equal pair
//   is the literal's last.
#include <cstdint>

class CCnvPackbits {
public:
    virtual ~CCnvPackbits() = default;

    // The most bytes one row of `rowLength` bytes can pack to: literals of two bytes
    // cost three, and only the row's last byte can stand alone (two bytes).
    static constexpr uint64_t WorstCase(uint64_t rowLength) { return rowLength + (rowLength + 1) / 2; }

    // Packs `rows` rows of `stride` bytes one after another into `output`, which
    // holds `outputSize` bytes; returns the packed size. InvalidArgumentError when
    // the output could be too small for the worst case (nothing is written then).
    uint64_t EncodeRows(const uint8_t* raster, uint32_t stride, uint32_t rows, uint8_t* output,
                        uint64_t outputSize) const;

    // Packs one row into `output` (at least WorstCase(length) bytes); returns the
    // packed size.
    uint32_t EncodePackBits(const uint8_t* row, uint32_t length, uint8_t* output) const;

    // Bytes from `at` equal to *at, at most 129 (at < end).
    static uint32_t RunLength(const uint8_t* at, const uint8_t* end);
    // The literal that starts at `at` (at < end), at most 128 bytes.
    static uint32_t LiteralLength(const uint8_t* at, const uint8_t* end);
};
