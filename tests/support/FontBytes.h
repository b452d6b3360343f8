#pragma once
// Font files written out by hand from their layouts, for the unit and the
// end-to-end tests alike.
#include <cstdint>
#include <string>

// The bytes of a font file as the printer takes it, put together by hand.
inline std::string FontFileBytes(uint8_t index, const std::string& name15, uint16_t checksum, const std::string& data)
{
    std::string s("\x1B\x69\x46\x66\x00\x00", 6);
    s += static_cast<char>(index);
    std::string name = name15.substr(0, 15);
    name.resize(15, '\0');
    s += name;
    s += std::string(17, '\0');
    s += static_cast<char>(checksum & 0xFF);
    s += static_cast<char>(checksum >> 8);
    const uint32_t size = static_cast<uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) s += static_cast<char>((size >> (8 * i)) & 0xFF);
    return s + data;
}

// A small TrueType file: the offset table (version 1.0, one table), one table
// record ('name', checksum, offset 28, length 6) and the table's 6 bytes. Its
// bytes sum to 0x01DF. The program never reads the tables; the file stands for
// what a user would send.
inline std::string TinyFont()
{
    return std::string(
        "\x00\x01\x00\x00"         // sfnt version 1.0
        "\x00\x01"                 // one table
        "\x00\x10\x00\x00\x00\x00" // search range 16, entry selector 0, range shift 0
        "name"
        "\x00\x00\x00\x05"          // table checksum
        "\x00\x00\x00\x1C"          // offset 28
        "\x00\x00\x00\x06"          // length 6
        "\x00\x00\x00\x01\x00\x04", // format 0, one record, strings at 4
        34);
}
inline constexpr uint16_t kTinyFontSum = 0x01DF;
