#pragma once
// Fast skipping over runs of UTF-16 text that hold none of a few low units (line
// ends, separators, quotation marks): the readers of large text files look at four
// units at a time where nothing they look for can be.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace platform {

// A position at or after `at`, and at or before the first unit below `limit`
// (at most 0x8000), of `text`: the four-unit words before it hold no such unit.
// The caller looks at the units from there one by one.
inline size_t SkipUnitsNotBelow(std::u16string_view text, size_t at, char16_t limit)
{
    const uint64_t low = 0x0001000100010001ULL * limit;
    constexpr uint64_t kHigh = 0x8000800080008000ULL;
    while (at + 4 <= text.size()) {
        uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        // Sets the high bit of each lane below `limit` (and perhaps of lanes above
        // one, through its borrow); lanes at or above 0x8000 never.
        if (((word - low) & ~word & kHigh) != 0) break;
        at += 4;
    }
    return at;
}

// The units of `text` from `at` as one 64-bit word, the first unit lowest; false
// when fewer than four are left, or on a machine whose word order differs.
inline bool FourUnits(std::u16string_view text, size_t at, uint64_t& word)
{
    if constexpr (std::endian::native != std::endian::little) return false;
    if (at + 4 > text.size()) return false;
    std::memcpy(&word, text.data() + at, sizeof word);
    return true;
}

// The high bit of each lane of `word` that equals `unit`, and no other bit.
inline uint64_t UnitMask(uint64_t word, char16_t unit)
{
    constexpr uint64_t kOnes = 0x0001000100010001ULL, kLow = 0x7FFF7FFF7FFF7FFFULL, kHigh = 0x8000800080008000ULL;
    const uint64_t x = word ^ (kOnes * unit); // a zero lane where the unit is
    return ~(((x & kLow) + kLow) | x) & kHigh;
}

// The lane of the lowest bit set in a mask of UnitMask.
inline size_t FirstLane(uint64_t mask) { return static_cast<size_t>(std::countr_zero(mask)) / 16; }

// The number of lanes set in a mask of UnitMask.
inline size_t LaneCount(uint64_t mask)
{
    // The four bits brought down to the bottom of their lanes, then summed into the top lane.
    return static_cast<size_t>(((mask >> 15) * 0x0001000100010001ULL) >> 48);
}

// The first `unit` at or after `at`, else the size.
inline size_t FindUnit(std::u16string_view text, size_t at, char16_t unit)
{
    for (uint64_t word = 0; FourUnits(text, at, word); at += 4)
        if (const uint64_t mask = UnitMask(word, unit)) return at + FirstLane(mask);
    while (at < text.size() && text[at] != unit) ++at;
    return at;
}

// The first CR or LF at or after `at`, else the size.
inline size_t FindLineBreak(std::u16string_view text, size_t at)
{
    at = SkipUnitsNotBelow(text, at, u'\r' + 1);
    while (at < text.size() && text[at] != u'\r' && text[at] != u'\n') ++at;
    return at;
}

} // namespace platform
