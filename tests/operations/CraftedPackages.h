#pragma once
// Packages and template files built by hand, byte by byte, from the file layout:
// the preamble, the records' lead-in, a template header with the fields the readers
// look at, and the records and packages made of them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace crafted {

// ESC "%-12345X@PJL ENTER LANGUAGE=PCL" LF ESC CR "!12355F"
inline const std::string kPreamble = "\x1b%-12345X@PJL ENTER LANGUAGE=PCL\n\x1b\r!12355F";
// ESC i F I ESC i F D
inline const std::string kLeadIn =
    "\x1b"
    "iFI"
    "\x1b"
    "iFD";

inline std::string Le32(uint32_t v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
            static_cast<char>(v >> 24)};
}

struct HeaderFields {
    uint8_t headSize = 0x80;
    char series = '7';
    char model = 'E';
    char country = '1';
    uint16_t type = 0x0100;
    uint32_t dataSize = 0;
    uint8_t reconnect = 1;
    uint8_t mark = 0x90;
    const char* title = "LABEL1";
};

// A template header of the given size with the fields the readers look at.
inline std::string Header(const HeaderFields& f)
{
    std::string h(f.headSize == 0x40 ? 64 : 128, '\0');
    h[0] = static_cast<char>(f.mark);
    h[1] = static_cast<char>(f.headSize);
    h[2] = f.series;
    h[3] = f.model;
    h[4] = f.country;
    h[6] = static_cast<char>(f.type & 0xFF);
    h[7] = static_cast<char>(f.type >> 8);
    h[14] = '\x34'; // checksum 0x1234
    h[15] = '\x12';
    h.replace(16, 4, Le32(f.dataSize));
    h.replace(20, 8, "\x01\x02\x03\x04\x05\x06\x07\x08");
    h[29] = static_cast<char>(f.reconnect);
    std::memcpy(&h[32], f.title, std::strlen(f.title));
    return h;
}

inline std::string Data(size_t n) { return std::string(n, '\x5a'); }

// Lead-in, header, the repeated size (unless left out) and the data.
inline std::string Record(const HeaderFields& f, const std::string& data, bool repeatSize = true)
{
    return kLeadIn + Header(f) + (repeatSize ? Le32(f.dataSize) : "") + data;
}

// Preamble, model name, its 0 byte, the pad byte when 43 + L is odd, the records.
inline std::string Package(const std::string& name, const std::string& records)
{
    std::string pad((43 + name.size()) % 2 == 1 ? 1 : 0, '\0');
    return kPreamble + name + std::string(1, '\0') + pad + records;
}

inline HeaderFields Fields(uint16_t type, uint32_t dataSize, uint8_t headSize = 0x80, char country = '1',
                           uint8_t reconnect = 1)
{
    HeaderFields f;
    f.type = type;
    f.dataSize = dataSize;
    f.headSize = headSize;
    f.country = country;
    f.reconnect = reconnect;
    return f;
}

} // namespace crafted
