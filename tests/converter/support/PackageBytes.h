// Template-data files and transfer packages as their formats lay them out: a
// template file with the header fields the package writer reads, a header as a
// conversion begins and completes it, and the pieces every package begins with.
#pragma once

#include "Bytes.h"

#include <cstdint>
#include <string>

namespace cnvtest {

// The header a converter writes first and completes at the end (128 bytes): the
// marks 90 80, the series and model code, 30, the rest 0.
inline Bytes BlankTq3Header(uint8_t series = 0x37, uint8_t model = 0x45)
{
    Bytes header(128, 0);
    header[0] = 0x90;
    header[1] = 0x80;
    header[2] = series;
    header[3] = model;
    header[4] = 0x30;
    return header;
}

// A template-data file as the converter writes one: a header (only the fields the
// package writer reads matter here: the type 0xB00 and the body's size) followed
// by the body.
inline Bytes MakeTq3(const Bytes& body, uint8_t series = 0x37, uint8_t model = 0x45)
{
    Bytes header = BlankTq3Header(series, model);
    header[6] = 0x00;
    header[7] = 0x0B;
    const auto n = static_cast<uint32_t>(body.size());
    header[16] = static_cast<uint8_t>(n);
    header[17] = static_cast<uint8_t>(n >> 8);
    header[18] = static_cast<uint8_t>(n >> 16);
    header[19] = static_cast<uint8_t>(n >> 24);
    return Concat({header, body});
}

// The 128-byte header of a template-data file as a conversion writes it: the marks
// 90 80, the series and model code, 30 00, the type, six bytes 0, the checksum and
// size of `body`, the source's time (a FILETIME), four bytes 0, the title and the
// database name in 16 bytes each (0 after the text), 64 bytes 0.
inline Bytes Tq3Header(uint8_t series, uint8_t model, uint16_t type, const Bytes& body, uint64_t time,
                       const std::string& title, const std::string& database = "")
{
    Bytes titleField = Ascii(title), databaseField = Ascii(database);
    titleField.resize(16, 0);
    databaseField.resize(16, 0);
    return Concat({{0x90, 0x80, series, model, 0x30, 0x00},
                   Word(type),
                   Bytes(6, 0),
                   Word(ByteSum(body, 0)),
                   Dword(static_cast<uint32_t>(body.size())),
                   Dword(static_cast<uint32_t>(time)),
                   Dword(static_cast<uint32_t>(time >> 32)),
                   Bytes(4, 0),
                   titleField,
                   databaseField,
                   Bytes(64, 0)});
}

// The 42 preamble bytes of every package, as the format lists them.
inline Bytes Preamble()
{
    return {0x1B, 0x25, 0x2D, 0x31, 0x32, 0x33, 0x34, 0x35, 0x58, 0x40, 0x50, 0x4A, 0x4C, 0x20,
            0x45, 0x4E, 0x54, 0x45, 0x52, 0x20, 0x4C, 0x41, 0x4E, 0x47, 0x55, 0x41, 0x47, 0x45,
            0x3D, 0x50, 0x43, 0x4C, 0x0A, 0x1B, 0x0D, 0x21, 0x31, 0x32, 0x33, 0x35, 0x35, 0x46};
}

// The bytes before each template of a package.
inline Bytes LeadIn() { return {0x1B, 0x69, 0x46, 0x49, 0x1B, 0x69, 0x46, 0x44}; }

// What a package of a build holds before its first template: the preamble, the
// model name and its NUL, padded to an even length.
inline Bytes PackageStart(const std::string& modelName)
{
    Bytes out = Concat({Preamble(), Ascii(modelName), {0}});
    if (out.size() % 2 != 0) out.push_back(0);
    return out;
}

} // namespace cnvtest
