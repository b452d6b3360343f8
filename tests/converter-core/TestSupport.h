// Helpers of the converter-core tests: a private temporary folder per test, whole
// files as bytes, UTF-8 paths as the converter's UTF-16 ones.
#pragma once

#include "platform/Paths.h"
#include "platform/TempFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Decodes by lead byte: below 0x80 one byte, below 0xE0 two, below 0xF0 three, otherwise four.
// Each following byte adds its low six bits. Code points from 0x10000 up become surrogate pairs;
// U+1F600, for example, leaves 0xF600 after subtracting 0x10000, giving 0xD83D then 0xDE00.
inline std::u16string U16(const std::string& utf8)
{
    // Test paths and texts are plain enough for a direct UTF-8 decoder.
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<uint8_t>(utf8[i]);
        uint32_t c;
        size_t n;
        if (b < 0x80) { c = b; n = 1; }
        else if (b < 0xE0) { c = b & 0x1F; n = 2; }
        else if (b < 0xF0) { c = b & 0x0F; n = 3; }
        else { c = b & 0x07; n = 4; }
        for (size_t k = 1; k < n; ++k)
            c = (c << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += n;
    }
    return out;
}

inline Bytes ReadBytes(const std::string& path)
{
    // A file that cannot be opened yields no bytes, so an empty result can mean either an empty
    // file or a missing one.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes)
{
    // Truncation makes sure no tail of an earlier, longer file survives the write.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::string& path, const std::string& text)
{
    WriteBytes(path, Bytes(text.begin(), text.end()));
}

// stat also succeeds for folders, so this is true for any path that exists, not only for regular
// files.
inline bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes Repeat(uint8_t value, size_t count)
{
    return Bytes(count, value);
}

// A template-data file as the converter writes one: a header (only the fields the
// package writer reads matter here) followed by the body.
inline Bytes MakeTq3(const Bytes& body, uint8_t series = 0x37, uint8_t model = 0x45)
{
    // The header is 128 zero bytes with a few fixed fields set; the body length is stored low byte
    // first at offsets 16 to 19, so a 300-byte body gives 2C 01 00 00.
    Bytes header(128, 0);
    header[0] = 0x90;
    header[1] = 0x80;
    header[2] = series;
    header[3] = model;
    header[4] = 0x30;
    header[6] = 0x00;
    header[7] = 0x0B;
    const auto n = static_cast<uint32_t>(body.size());
    header[16] = static_cast<uint8_t>(n);
    header[17] = static_cast<uint8_t>(n >> 8);
    header[18] = static_cast<uint8_t>(n >> 16);
    header[19] = static_cast<uint8_t>(n >> 24);
    return Concat({header, body});
}

// The 42 preamble bytes of every package, as the format lists them.
inline Bytes Preamble()
{
    return {0x1B, 0x25, 0x2D, 0x31, 0x32, 0x33, 0x34, 0x35, 0x58, 0x40, 0x50, 0x4A, 0x4C, 0x20,
            0x45, 0x4E, 0x54, 0x45, 0x52, 0x20, 0x4C, 0x41, 0x4E, 0x47, 0x55, 0x41, 0x47, 0x45,
            0x3D, 0x50, 0x43, 0x4C, 0x0A, 0x1B, 0x0D, 0x21, 0x31, 0x32, 0x33, 0x35, 0x35, 0x46};
}

inline Bytes LeadIn()
{
    return {0x1B, 0x69, 0x46, 0x49, 0x1B, 0x69, 0x46, 0x44};
}

inline Bytes Ascii(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a fresh uniquely named folder under the system temp folder, so files
        // written by one test are never seen by another.
        dir_ = platform::TempDir(platform::CreateUniqueFolder(platform::GetTempFolder(), "cnvcore-"));
        // An empty folder means creation failed, and the assertion ends the test before any helper
        // writes into it.
        ASSERT_FALSE(dir_.Empty());
    }
    std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }
    // The converter takes UTF-16 paths, so the UTF-8 path from Path is decoded with U16.
    std::u16string WPath(const std::string& name) const { return U16(Path(name)); }

    platform::TempDir dir_;
};
