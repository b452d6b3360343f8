/*
 * Hand-written decimal and hex scanning of UTF-16 text; ScanDecimalList chains ScanNumber across
 * exact commas.
 */
#include "core/WideScan.h"

namespace {

int DigitValue(char16_t c, int base)
{
    int v = -1;
    if (c >= u'0' && c <= u'9')
        v = c - u'0';
    else if (c >= u'a' && c <= u'f')
        v = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        v = c - u'A' + 10;
    // Digits at or above the base are refused, so 'a' ends a decimal number.
    return v >= 0 && v < base ? v : -1;
}

} // namespace

bool IsScanSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

bool ScanNumber(std::u16string_view text, size_t& at, int base, int32_t& out)
{
    size_t i = at;
    while (i < text.size() && IsScanSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // The 0x is skipped only when a hex digit follows, so "0x" alone scans as 0 with at left on
    // the x.
    if (base == 16 && i + 2 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X') &&
        DigitValue(text[i + 2], 16) >= 0)
        i += 2;
    if (i >= text.size() || DigitValue(text[i], base) < 0) return false;
    // Negative decimals may reach 2^31, so "-2147483648" gives INT32_MIN; hex accepts any 32-bit
    // magnitude.
    const uint64_t limit = base == 10 ? (negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1) : 0xFFFFFFFFull;
    uint64_t value = 0;
    for (int d; i < text.size() && (d = DigitValue(text[i], base)) >= 0; ++i) {
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        if (value > limit) value = limit + 1; // stays out of range however many digits follow
    }
    if (value > limit) value = limit;
    uint32_t bits = static_cast<uint32_t>(value);
    // Negates the 32-bit pattern, so hex "-1" gives 0xFFFFFFFF, which is -1.
    if (negative) bits = 0u - bits;
    out = static_cast<int32_t>(bits);
    at = i;
    return true;
}

int ScanDecimalList(std::u16string_view text, int32_t* out, int count)
{
    size_t at = 0;
    for (int k = 0; k < count; ++k) {
        if (k > 0) {
            // A missing comma stops the list, leaving later outputs untouched.
            if (at >= text.size() || text[at] != u',') return k;
            ++at;
        }
        if (!ScanNumber(text, at, 10, out[k])) return k;
    }
    return count;
}
