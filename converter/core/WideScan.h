// The "%d" and "%x" conversions of the wide scanf family, as the profile and layout
// readers scan their numbers: blanks skipped, a sign, for "%x" an optional 0x, then
// digits. A value out of range is held at the nearest limit ("%d" at INT32_MIN or
// INT32_MAX, "%x" at 0xFFFFFFFF before its sign is applied).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The blanks the scanf family skips: space, \t, \n, \v, \f and \r.
bool IsScanSpace(char16_t c);

// One conversion in `base` (10 or 16) at `at`. True with the number in `out` and
// `at` past its last digit; false, with both untouched, when no digit comes.
bool ScanNumber(std::u16string_view text, size_t& at, int base, int32_t& out);

// "%d,%d,...": up to `count` numbers separated by exactly ','; the numbers converted
// before a mismatch are stored. Returns how many were converted.
int ScanDecimalList(std::u16string_view text, int32_t* out, int count);
