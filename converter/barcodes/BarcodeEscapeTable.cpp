/*
 * Holds the 39 escape keys and their code words in a table built at compile time. CodeOf searches
 * it linearly.
 */
#include "barcodes/BarcodeEscapeTable.h"

#include <array>

namespace {

struct Entry {
    uint16_t key;
    uint16_t code;
};

constexpr std::array<Entry, 39> MakeTable()
{
    std::array<Entry, 39> t{};
    size_t n = 0;
    t[n++] = {0x5C5C, 0x195C};
    t[n++] = {0x5C2C, 0x192C};
    // Digits and letters map onto consecutive codes: "\5" is key 0x5C35 with code 5, and "\C" is
    // key 0x5C43 with code 0x000C.
    for (uint16_t d = 0; d <= 9; ++d) t[n++] = {static_cast<uint16_t>(0x5C30 + d), d};
    for (uint16_t c = 0; c < 22; ++c) // A..V
        t[n++] = {static_cast<uint16_t>(0x5C41 + c), static_cast<uint16_t>(0x000A + c)};
    t[n++] = {0x5C57, 0x007F}; // W
    t[n++] = {0x5C61, 0x0086}; // a
    t[n++] = {0x5C62, 0x0081}; // b
    t[n++] = {0x5C63, 0x0080}; // c
    t[n++] = {0x5C64, 0x0084}; // d
    return t;
}

constexpr std::array<Entry, 39> kTable = MakeTable();

} // namespace

std::optional<uint16_t> BarcodeEscapeTable::CodeOf(uint16_t key)
{
    for (const Entry& e : kTable)
        if (e.key == key) return e.code;
    return std::nullopt;
}
