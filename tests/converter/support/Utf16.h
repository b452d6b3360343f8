// Texts between UTF-8 and UTF-16, and UTF-16 texts as the bytes of a file.
#pragma once

#include "Bytes.h"

#include "platform/text/CodePage.h"

#include <string>
#include <string_view>

namespace cnvtest {

inline std::u16string Wide(std::string_view utf8) { return platform::Utf8ToUtf16(utf8); }

inline std::string Utf8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

// A UTF-16 text as file bytes: the mark FF FE and little-endian units, or FE FF and
// big-endian units.
inline Bytes Utf16File(const std::u16string& text, bool bigEndian = false)
{
    Bytes out = bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
    for (char16_t u : text) {
        const auto lo = static_cast<uint8_t>(u & 0xFF);
        const auto hi = static_cast<uint8_t>(u >> 8);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    }
    return out;
}

// A text written in UTF-8 with plain line feeds as a UTF-16LE file with its mark,
// a carriage return put before every line feed.
inline Bytes Utf16CrLfFile(const std::string& utf8)
{
    std::u16string text;
    for (const char16_t c : Wide(utf8)) {
        if (c == u'\n') text += u'\r';
        text += c;
    }
    return Utf16File(text);
}

} // namespace cnvtest
