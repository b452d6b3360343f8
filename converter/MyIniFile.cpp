/*
 * Reads typed values from an INI profile through the platform's GetPrivateProfileStringW, parsing
 * numbers the way the wide scanf family parses %d and %x. The profile and source paths are
 * process-wide: each CMyIniFile construction replaces them, so every instance reads from the paths
 * set last, and ResetPaths empties them. A string read that nearly fills its buffer is taken as
 * truncated and fails. The numeric reads layer ScanNumber and ScanList on top of these string
 * reads.
 */
#include "MyIniFile.h"

#include "platform/IniFile.h"

#include <vector>

namespace {

struct Paths {
    std::u16string profile;
    std::u16string source;
};

Paths& ThePaths()
{
    static Paths paths;
    return paths;
}

// Reads one value into a buffer of `size` units; returns the count copied.
uint32_t ReadProfile(std::u16string_view section, std::u16string_view key,
                     std::u16string_view defaultValue, uint32_t size, std::u16string& value)
{
    const std::u16string s(section), k(key), d(defaultValue);
    // The zero-filled buffer has the size the caller chose. The count the platform call returns
    // sets the length of value.
    std::vector<char16_t> buffer(size, u'\0');
    const std::u16string& file = CMyIniFile::ProfilePath();
    const uint32_t n = platform::GetPrivateProfileStringW(s.c_str(), k.c_str(), d.c_str(), buffer.data(),
                                                          size, file.c_str());
    value.assign(buffer.data(), n);
    return n;
}

bool IsScanSpace(char16_t c)
{
    // Accepts a space, or tab through carriage return (tab, line feed, vertical tab, form feed,
    // carriage return).
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

int DigitValue(char16_t c, int base)
{
    int v = -1;
    if (c >= u'0' && c <= u'9')
        v = c - u'0';
    else if (c >= u'a' && c <= u'f')
        v = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        v = c - u'A' + 10;
    // A digit at or above the base is not a digit: 'a' in base 10 returns -1.
    return v >= 0 && v < base ? v : -1;
}

// One "%d" (base 10) or "%x" (base 16) conversion of the wide scanf family at
// `at`: blanks skipped, a sign, for "%x" an optional 0x, then digits. A value out
// of range is held at the nearest limit ("%d" at INT32_MIN/INT32_MAX, "%x" at
// 0xFFFFFFFF before its sign is applied).
bool ScanNumber(std::u16string_view text, size_t& at, int base, int32_t& out)
{
    size_t i = at;
    while (i < text.size() && IsScanSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // The 0x prefix is skipped only when a hex digit follows it. So "0x" alone reads as 0, with at
    // left on the x.
    if (base == 16 && i + 2 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X') &&
        DigitValue(text[i + 2], 16) >= 0)
        i += 2;
    if (i >= text.size() || DigitValue(text[i], base) < 0)
        return false;
    // A negative %d may reach 2^31, so "-2147483648" fits exactly. "3000000000" is held at
    // 2147483647.
    const uint64_t limit = base == 10 ? (negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1) : 0xFFFFFFFFull;
    uint64_t value = 0;
    for (int d; i < text.size() && (d = DigitValue(text[i], base)) >= 0; ++i) {
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        if (value > limit)
            value = limit + 1;   // stays out of range however many digits follow
    }
    if (value > limit)
        value = limit;
    uint32_t bits = static_cast<uint32_t>(value);
    // Negation is done in unsigned 32-bit arithmetic. "%x" of "-1" gives 0xFFFFFFFF, which stores
    // as -1, and "%x" of "80000000" stores INT32_MIN.
    if (negative)
        bits = 0u - bits;
    out = static_cast<int32_t>(bits);
    at = i;
    return true;
}

// "%d,%d,...": up to `count` numbers separated by exactly ','; the numbers
// converted before a mismatch are stored. Returns how many were converted.
int ScanList(std::u16string_view text, int32_t* out, int count)
{
    size_t at = 0;
    for (int k = 0; k < count; ++k) {
        if (k > 0) {
            if (at >= text.size() || text[at] != u',')
                return k;
            ++at;
        }
        if (!ScanNumber(text, at, 10, out[k]))
            return k;
    }
    return count;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

} // namespace

// Overwrites the shared paths that every instance, and ProfilePath and SourcePath, read from.
CMyIniFile::CMyIniFile(std::u16string_view profilePath, std::u16string_view sourcePath)
{
    Paths& p = ThePaths();
    p.profile = profilePath;
    p.source = sourcePath;
}

const std::u16string& CMyIniFile::ProfilePath() { return ThePaths().profile; }
const std::u16string& CMyIniFile::SourcePath() { return ThePaths().source; }

void CMyIniFile::ResetPaths()
{
    ThePaths() = Paths{};
}

bool CMyIniFile::ReadString(std::u16string_view section, std::u16string_view key,
                            std::u16string_view defaultValue, std::u16string& value) const
{
    // A value reaching kShortBuffer - 2 units is taken as truncated, so the read fails.
    return ReadProfile(section, key, defaultValue, kShortBuffer, value) < kShortBuffer - 2;
}

bool CMyIniFile::GetString(std::u16string_view section, std::u16string_view key, std::u16string& value) const
{
    // The Text and Data keys get the larger buffer.
    const uint32_t size = (key == u"Text" || key == u"Data") ? kTextBuffer : kStringBuffer;
    const uint32_t n = ReadProfile(section, key, u"", size, value);
    // An empty value also fails, so a missing key and an empty value look alike.
    return n < size - 2 && n > 0;
}

bool CMyIniFile::GetInt(std::u16string_view section, std::u16string_view key, int32_t& value) const
{
    std::u16string text;
    // A missing key reads the default "0" and succeeds with 0. A read fails, leaving value
    // unchanged, only when the text is too long or does not start with a number.
    if (!ReadString(section, key, u"0", text))
        return false;
    size_t at = 0;
    int32_t number = 0;
    if (!ScanNumber(text, at, 10, number))
        return false;
    value = number;
    return true;
}

bool CMyIniFile::GetHex(std::u16string_view section, std::u16string_view key, int32_t& value) const
{
    std::u16string text;
    if (!ReadString(section, key, u"0", text))
        return false;
    size_t at = 0;
    int32_t number = 0;
    if (!ScanNumber(text, at, 16, number))
        return false;
    value = number;
    return true;
}

bool CMyIniFile::GetRect(std::u16string_view section, std::u16string_view key, int32_t rect[4]) const
{
    std::u16string text;
    // The ReadString result is ignored. The default applies only to a missing key. A value with
    // fewer than four numbers fails but keeps the numbers already read in rect.
    ReadString(section, key, u"9999,9999,9999,9999", text);
    return ScanList(text, rect, 4) == 4;
}

bool CMyIniFile::GetPair(std::u16string_view section, std::u16string_view key, int32_t& first,
                         int32_t& second) const
{
    std::u16string text;
    ReadString(section, key, u"9999,9999", text);
    // The first number in the text goes to second and the next one to first: "10,20" sets second
    // to 10 and first to 20. Each output changes only if its number was read.
    int32_t numbers[2] = {second, first};
    const int n = ScanList(text, numbers, 2);
    if (n >= 1)
        second = numbers[0];
    if (n >= 2)
        first = numbers[1];
    return n == 2;
}

std::u16string CMyIniFile::GetFileFolder() const
{
    const std::u16string& source = SourcePath();
    // Keeps everything up to and including the last backslash or slash: "C:\a\b.lyf" gives
    // "C:\a\".
    for (size_t i = source.size(); i > 0; --i)
        if (IsSeparator(source[i - 1]))
            return source.substr(0, i);
    // No folder: only a drive ("C:name") is kept.
    if (source.size() >= 2 && source[1] == u':')
        return source.substr(0, 2);
    return {};
}
