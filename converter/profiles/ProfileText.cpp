/*
 * Reads one profile value into a 260-unit buffer with an empty default, cutting the result to 259
 * characters.
 */
#include "profiles/ProfileText.h"

#include "platform/text/IniFile.h"

std::u16string ReadProfileText(const std::u16string& profilePath, const char16_t* section, const char16_t* key)
{
    if (profilePath.empty()) return {};
    char16_t buffer[260] = {};
    const uint32_t n = platform::GetOneProfileStringW(section, key, u"", buffer, 260, profilePath.c_str());
    return std::u16string(buffer, n < 260 ? n : 259);
}
