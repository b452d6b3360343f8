/*
 * Typed lookups over one profile snapshot held in process state and shared by every reader. The
 * constructor that takes paths stores both paths and reads the profile once. Each getter then
 * reads a raw value through ReadProfile with its own buffer size and default, and scans numbers
 * with the WideScan helpers. GetFileFolder only splits the stored source path.
 */
#include "core/MyIniFile.h"

#include "core/ConverterState.h"
#include "core/WideScan.h"

#include "platform/text/IniFile.h"

namespace {

using Paths = ConverterState::IniPaths;

Paths& ThePaths() { return ConverterState::Instance().ini; }

// Reads one value into a buffer of `size` units; returns the count copied.
uint32_t ReadProfile(std::u16string_view section, std::u16string_view key, std::u16string_view defaultValue,
                     uint32_t size, std::u16string& value)
{
    return ThePaths().read.Get(section, key, defaultValue, size, value);
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

} // namespace

CMyIniFile::CMyIniFile(std::u16string_view profilePath, std::u16string_view sourcePath)
{
    Paths& p = ThePaths();
    p.profile = profilePath;
    p.source = sourcePath;
    // The profile is read only here, so a later change to the file is not seen until another
    // reader is constructed with paths, which replaces them for all readers.
    p.read = platform::ProfileSnapshot(p.profile);
}

const std::u16string& CMyIniFile::ProfilePath() { return ThePaths().profile; }
const std::u16string& CMyIniFile::SourcePath() { return ThePaths().source; }

bool CMyIniFile::ReadString(std::u16string_view section, std::u16string_view key, std::u16string_view defaultValue,
                            std::u16string& value) const
{
    // A value of 258 or more copied characters is treated as possibly cut and reported as a
    // failure.
    return ReadProfile(section, key, defaultValue, kShortBuffer, value) < kShortBuffer - 2;
}

bool CMyIniFile::GetString(std::u16string_view section, std::u16string_view key, std::u16string& value) const
{
    const uint32_t size = (key == u"Text" || key == u"Data") ? kTextBuffer : kStringBuffer;
    const uint32_t n = ReadProfile(section, key, u"", size, value);
    // An empty value, including one from a missing key, fails even though it fits.
    return n < size - 2 && n > 0;
}

bool CMyIniFile::GetInt(std::u16string_view section, std::u16string_view key, int32_t& value) const
{
    std::u16string text;
    if (!ReadString(section, key, u"0", text)) return false;
    size_t at = 0;
    int32_t number = 0;
    if (!ScanNumber(text, at, 10, number)) return false;
    value = number;
    return true;
}

bool CMyIniFile::GetHex(std::u16string_view section, std::u16string_view key, int32_t& value) const
{
    std::u16string text;
    if (!ReadString(section, key, u"0", text)) return false;
    size_t at = 0;
    int32_t number = 0;
    if (!ScanNumber(text, at, 16, number)) return false;
    value = number;
    return true;
}

bool CMyIniFile::GetRect(std::u16string_view section, std::u16string_view key, int32_t rect[4]) const
{
    std::u16string text;
    // The result is ignored: a cut value is still scanned, and a missing key yields four 9999s.
    ReadString(section, key, u"9999,9999,9999,9999", text);
    return ScanDecimalList(text, rect, 4) == 4;
}

bool CMyIniFile::GetPair(std::u16string_view section, std::u16string_view key, int32_t& first, int32_t& second) const
{
    std::u16string text;
    ReadString(section, key, u"9999,9999", text);
    // The array is prefilled with the current values so that any number not scanned keeps its
    // value; for example "5" sets second to 5, leaves first alone and returns false.
    int32_t numbers[2] = {second, first};
    const int n = ScanDecimalList(text, numbers, 2);
    if (n >= 1) second = numbers[0];
    if (n >= 2) first = numbers[1];
    return n == 2;
}

std::u16string CMyIniFile::GetFileFolder() const
{
    const std::u16string& source = SourcePath();
    // Scans back for the last separator, so "C:\dir\a.csv" gives "C:\dir\".
    for (size_t i = source.size(); i > 0; --i)
        if (IsSeparator(source[i - 1])) return source.substr(0, i);
    // No folder: only a drive ("C:name") is kept.
    if (source.size() >= 2 && source[1] == u':') return source.substr(0, 2);
    return {};
}
