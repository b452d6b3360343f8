#include "answers/FontListText.h"

#include <cstdio>

#include "common/StringUtils.h"

std::string FormatFontList(const std::vector<UserFontEntry>& fonts)
{
    if (fonts.empty()) return "No font was found.";
    std::string text = "Index Font                 Size";
    for (const UserFontEntry& font : fonts) {
        const std::string name = EscapeControlCharacters(font.Name());
        const std::string size = FormatThousands(static_cast<int>(font.DataSize() / 1024));
        // The name is at most 32 bytes, 128 once escaped, and the size at most 9.
        char line[192];
        std::snprintf(line, sizeof line, "\n%3d   %-15s %sKB", font.Index(), name.c_str(), size.c_str());
        text += line;
    }
    return text;
}
