#pragma once
// The library keeps every name, path and registry text in a 260-byte buffer (259
// characters and a terminator); a text that does not fit is refused, never cut.
// Comparisons without case fold ASCII letters only, as the system's names do.
#include <cstddef>
#include <string>
#include <string_view>

namespace rivlet2 {

constexpr size_t kTextBufferSize = 260;

inline bool FitsTextBuffer(std::string_view text) { return text.size() < kTextBufferSize; }

bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

} // namespace rivlet2
