#pragma once
// String helpers of the program.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Removes every character of `chars` from both ends of `s` and logs the value
// before and after. A string made only of those characters (or empty) is returned
// unchanged.
std::string TrimString(const std::string& s, const char* chars);
// The same without the two log lines, for secret values.
std::string TrimStringSilent(const std::string& s, const char* chars);

// Replaces every occurrence of `from` (searched on after each replacement) by `to`;
// an empty `from` changes nothing.
std::string ReplaceAll(const std::string& s, const std::string& from, const std::string& to);

// Splits a comma-separated file list; an item in double quotes may hold commas.
std::vector<std::string> SplitFileList(const std::string& list);

// "%d" with a comma before every group of three digits, padded on the left with
// blanks to 7 characters ("  1,234", "1,234,567").
std::string FormatThousands(int n);

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::u16string Utf8ToWide(const std::string& s);

// Text from a printer as it may be shown on a terminal: every C0 control byte and
// DEL is written as an escape ("\n", "\r", "\t", the others "\x1b"-style, two
// lower-case hex digits), so that a printer can neither move the cursor, retitle or
// clear the terminal nor start a line of its own. Every other byte is kept: UTF-8
// and the code pages' multi-byte text hold no byte below 0x20 or 0x7F, so legitimate
// non-ASCII text passes unchanged.
std::string EscapeControlCharacters(std::string_view text);

// True when both are the same text with ASCII letters compared without case; every
// other byte must be equal.
bool EqualsNoCase(std::string_view a, std::string_view b);

// The blanks the C library skips before a number.
inline constexpr std::string_view kNumberBlanks = " \t\n\v\f\r";
// The text's leading decimal number the way the C library reads one: any of
// `blanks`, an optional sign, digits; 0 without digits. Held to the 32-bit range,
// so a long run of digits cannot overflow.
int32_t LeadingNumber(std::string_view text, std::string_view blanks = kNumberBlanks);
