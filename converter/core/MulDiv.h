// MulDiv: a * b / c computed in 64 bits and rounded to the nearest integer, halves
// away from zero; -1 when c is 0 or the result does not fit 32 bits. Every
// conversion between layout units and printer dots goes through it:
// dots = MulDiv(v, R, Unit), layout units = MulDiv(d, Unit, R).
#pragma once

#include <cstdint>

constexpr int32_t MulDiv(int32_t a, int32_t b, int32_t c)
{
    if (c == 0) return -1;
    const int64_t product = int64_t{a} * int64_t{b};
    const bool negative = (product < 0) != (c < 0);
    const uint64_t magnitude =
        product < 0 ? uint64_t{0} - static_cast<uint64_t>(product) : static_cast<uint64_t>(product);
    const uint64_t divisor = c < 0 ? uint64_t{0} - static_cast<uint64_t>(int64_t{c}) : static_cast<uint64_t>(c);
    const uint64_t rounded = (magnitude + divisor / 2) / divisor;
    if (negative ? rounded > uint64_t{1} << 31 : rounded > INT32_MAX) return -1;
    return negative ? static_cast<int32_t>(int64_t{0} - static_cast<int64_t>(rounded)) : static_cast<int32_t>(rounded);
}
