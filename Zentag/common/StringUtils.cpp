/*
 * Standalone string helpers for trimming, escaping control bytes, replacing, splitting comma
 * lists, formatting and parsing numbers, UTF-8 to UTF-16 conversion and ASCII case-insensitive
 * comparison. All of them work on their arguments alone and keep no state. Only TrimString has a
 * side effect: it writes the text before and after trimming to the debug log.
 */
#include "common/StringUtils.h"

#include <cstdio>
#include <limits>

#include "common/DebugLog.h"

std::string TrimStringSilent(const std::string& s, const char* chars)
{
    if (chars == nullptr || *chars == '\0') return s;
    size_t first = s.find_first_not_of(chars);
    // When every character is in the set the text comes back whole, not empty: trimming "   " by "
    // " gives "   ".
    if (first == std::string::npos) return s;
    size_t last = s.find_last_not_of(chars);
    return s.substr(first, last - first + 1);
}

std::string TrimString(const std::string& s, const char* chars)
{
    WriteDebugLog("   Trimmed Before = %s", s.c_str());
    std::string result = TrimStringSilent(s, chars);
    WriteDebugLog("   Trimmed After  = %s", result.c_str());
    return result;
}

std::string EscapeControlCharacters(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes 0x80 and above pass through untouched, so UTF-8 sequences stay intact; only C0
        // controls and DEL are escaped.
        if (byte >= 0x20 && byte != 0x7F) {
            shown.push_back(c);
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else {
            // Lowercase hex of the byte: 0x1B becomes "\x1b", 0x7F becomes "\x7f".
            shown += "\\x";
            shown.push_back(kHex[byte >> 4]);
            shown.push_back(kHex[byte & 0x0F]);
        }
    }
    return shown;
}

std::string ReplaceAll(const std::string& s, const std::string& from, const std::string& to)
{
    // An empty pattern would match at every position and never advance, so the text is returned
    // unchanged.
    if (from.empty()) return s;
    std::string result;
    size_t pos = 0;
    for (;;) {
        size_t hit = s.find(from, pos);
        if (hit == std::string::npos) break;
        result.append(s, pos, hit - pos);
        result += to;
        // The search resumes after the replaced text, never inside it: replacing "aa" by "a" in
        // "aaa" gives "aa".
        pos = hit + from.size();
    }
    result.append(s, pos, std::string::npos);
    return result;
}

std::vector<std::string> SplitFileList(const std::string& list)
{
    std::vector<std::string> items;
    size_t pos = 0;
    for (;;) {
        if (pos >= list.size()) {
            // An empty text, or a comma at the very end: one empty item.
            items.emplace_back();
            break;
        }
        // A quoted item keeps its commas and loses its quotes; text between the closing quote and
        // the next comma is dropped, so "a"b,c gives a and c.
        if (list[pos] == '"') {
            size_t close = list.find('"', pos + 1);
            // An unclosed quote ends the list without adding that item: x,"y gives only x.
            if (close == std::string::npos) break;
            items.push_back(list.substr(pos + 1, close - pos - 1));
            size_t comma = list.find(',', close + 1);
            // After a quoted last item nothing more is added, whereas a plain last item ending in
            // a comma yields a trailing empty item (a, gives a and "").
            if (comma == std::string::npos) break;
            pos = comma + 1;
        } else {
            size_t comma = list.find(',', pos);
            items.push_back(list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
            if (comma == std::string::npos) break;
            pos = comma + 1;
        }
    }
    return items;
}

std::string FormatThousands(int n)
{
    char digits[16];
    int len = snprintf(digits, sizeof digits, "%d", n);
    if (len <= 0 || static_cast<size_t>(len) >= sizeof digits) return {};
    std::string text(digits, static_cast<size_t>(len));
    size_t start = text[0] == '-' ? 1 : 0;
    std::string grouped = text.substr(0, start);
    size_t count = text.size() - start;
    for (size_t i = 0; i < count; ++i) {
        // A comma goes before each digit whose remaining count, itself included, is a multiple of
        // three: 1234567 gives 1,234,567.
        if (i > 0 && (count - i) % 3 == 0) grouped += ',';
        grouped += text[start + i];
    }
    // Short results are right-aligned in seven columns: 42 gives five spaces then 42, and -1234
    // gives " -1,234"; longer ones are not cut.
    if (grouped.size() < 7) grouped.insert(0, 7 - grouped.size(), ' ');
    return grouped;
}

std::u16string Utf8ToWide(const std::string& s)
{
    std::u16string out;
    out.reserve(s.size());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0;
        size_t extra = 0;
        char32_t min = 0;
        if (c < 0x80) {
            out.push_back(static_cast<char16_t>(c));
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
            min = 0x10000;
        } else {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        size_t j = 1;
        for (; j <= extra && i + j < n; ++j) {
            const unsigned char cc = static_cast<unsigned char>(s[i + j]);
            if ((cc & 0xC0) != 0x80) break;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // j counts the lead plus the valid continuations read, so a cut sequence E2 82 at the end
        // gives one U+FFFD for two bytes, and a lead followed by ASCII consumes only the lead.
        if (j <= extra) {
            // Truncated sequence: one replacement for the bytes taken so far.
            out.push_back(u'\uFFFD');
            i += j;
            continue;
        }
        i += extra + 1;
        // Overlong forms (C0 80 decodes to 0, below 0x80), surrogate code points and leads F5 to
        // F7 (above 0x10FFFF) each give one U+FFFD for the whole sequence.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(u'\uFFFD');
        } else if (cp >= 0x10000) {
            // A surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving D83D then DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        // Only ASCII letters fold, so bytes of other scripts must match exactly.
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

int32_t LeadingNumber(std::string_view text, std::string_view blanks)
{
    std::size_t i = 0;
    while (i < text.size() && blanks.find(text[i]) != std::string_view::npos) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The magnitude is held at 2^31 while reading, so long digit runs cannot overflow int64.
    // Negated, that gives exactly INT32_MIN, and positive values clamp to INT32_MAX.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t value = 0;
    // Reading stops at the first non-digit: "42abc" gives 42, while "", "-" and "abc" give 0.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kLimit) value = kLimit;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}
