/*
 * Packs raster rows with the printer's run-length code, choosing at each byte between a repeat run
 * and a literal. EncodePackBits walks one row, trying RunLength first and using LiteralLength only
 * when no run of two starts there. EncodeRows checks the total output room first, then packs the
 * rows back to back.
 */
#include "bitmap/PackBits.h"

#include "core/ConverterError.h"

#include <cstring>

uint32_t CCnvPackbits::RunLength(const uint8_t* at, const uint8_t* end)
{
    const uint8_t value = *at;
    uint32_t n = 1;
    while (n < 129 && at + n < end && at[n] == value) ++n;
    return n;
}

uint32_t CCnvPackbits::LiteralLength(const uint8_t* at, const uint8_t* end)
{
    uint32_t n = 1;
    while (n < 128 && at + n < end && at[n] != at[n - 1]) ++n;
    return n;
}

uint32_t CCnvPackbits::EncodePackBits(const uint8_t* row, uint32_t length, uint8_t* output) const
{
    const uint8_t* at = row;
    const uint8_t* const end = row + length;
    uint8_t* out = output;
    while (at < end) {
        const uint32_t run = RunLength(at, end);
        // Bytes A B B pack as 01 A B, then 00 B: the literal stops before the repeated B, and the
        // lone B left over becomes a one-byte literal.
        if (run >= 2) {
            *out++ = static_cast<uint8_t>(1 - static_cast<int32_t>(run));
            *out++ = *at;
            at += run;
        } else {
            const uint32_t n = LiteralLength(at, end);
            *out++ = static_cast<uint8_t>(n - 1);
            std::memcpy(out, at, n);
            out += n;
            at += n;
        }
    }
    return static_cast<uint32_t>(out - output);
}

uint64_t CCnvPackbits::EncodeRows(const uint8_t* raster, uint32_t stride, uint32_t rows, uint8_t* output,
                                  uint64_t outputSize) const
{
    // The check assumes every row packs at its worst case, so it can refuse output that the actual
    // data would fit.
    if (uint64_t{rows} * WorstCase(stride) > outputSize) throw InvalidArgumentError();
    uint64_t total = 0;
    for (uint32_t r = 0; r < rows; ++r) total += EncodePackBits(raster + uint64_t{r} * stride, stride, output + total);
    return total;
}
