#pragma once
// Fast skipping over runs of UTF-16 text that hold none of a few low units (line
// ends, separators, quotation marks): the readers of large text files look at four
// units at a time where nothing they look for can be.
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

// The first CR or LF at or after `at`, else the size.
inline size_t FindLineBreak(std::u16string_view text, size_t at)
{
    at = SkipUnitsNotBelow(text, at, u'\r' + 1);
    while (at < text.size() && text[at] != u'\r' && text[at] != u'\n') ++at;
    return at;
}

} // namespace platform
