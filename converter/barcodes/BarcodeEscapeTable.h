// BarcodeEscapeTable: the backslash escapes of barcode data. A backslash and the
// character after it form one key, 0x5C00 plus the low eight bits of that
// character (0x5C00 for a backslash that ends the data); 39 keys stand for a code
// word of their own: "\\" 0x195C, "\," 0x192C, "\0".."\9" 0x0000..0x0009,
// "\A".."\V" 0x000A..0x001F, "\W" 0x007F, "\a" 0x0086, "\b" 0x0081, "\c" 0x0080,
// "\d" 0x0084. Keys compare exactly: small and capital letters differ. Only a
// character up to U+007F can be an escape key: a key keeps just the low byte, so
// "\あ" (U+3042) would otherwise read as "\B".
#pragma once

#include <cstdint>
#include <optional>

struct BarcodeEscapeTable {
    static constexpr uint16_t kKeyBase = 0x5C00;

    // The key of a backslash followed by `next` (0 when the backslash ends the data).
    static constexpr uint16_t Key(char16_t next) { return static_cast<uint16_t>(kKeyBase | (next & 0xFF)); }

    // The code word of `key`; none when the table does not hold it.
    static std::optional<uint16_t> CodeOf(uint16_t key);
    // The code word of a backslash followed by `next`; none when that is no escape.
    static std::optional<uint16_t> EscapeOf(char16_t next) { return next <= 0x7F ? CodeOf(Key(next)) : std::nullopt; }
};
