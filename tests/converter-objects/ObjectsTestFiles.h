// Bytes and words of the layout object tests: files read and written whole, a
// layout as its UTF-16 copy (little-endian with a byte-order mark, CR LF line ends)
// and little-endian pairs of bytes read back as words.
#pragma once

#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace objtest {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;

inline Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// UTF-8 text as UTF-16LE with a byte-order mark, CR LF line ends.
inline Bytes Utf16File(const std::string& utf8)
{
    Bytes out = {0xFF, 0xFE};
    for (const char16_t c : platform::Utf8ToUtf16(utf8)) {
        if (c == u'\n') {
            out.push_back('\r');
            out.push_back(0);
        }
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

// Little-endian pairs of bytes as words (an odd last byte is dropped).
inline Words AsWords(const Bytes& bytes, size_t from = 0)
{
    Words out;
    for (size_t i = from; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
    return out;
}

inline Words Join(std::initializer_list<Words> parts)
{
    Words out;
    for (const Words& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace objtest
