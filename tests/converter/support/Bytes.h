// Bytes and words as the converter's files hold them: little-endian numbers written
// out and read back, pieces put together and cut out, and a dump for failure
// messages.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace cnvtest {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;

inline Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Words Join(std::initializer_list<Words> parts)
{
    Words out;
    for (const Words& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes Repeat(uint8_t value, size_t count) { return Bytes(count, value); }

// Appends the `bytes` low bytes of `value`, low byte first.
inline void PutLe(Bytes& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline Bytes Word(uint16_t v) { return {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)}; }

inline Bytes Dword(uint32_t v)
{
    return {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF),
            static_cast<uint8_t>((v >> 16) & 0xFF), static_cast<uint8_t>(v >> 24)};
}

// Words as file bytes, each low byte first.
inline Bytes WordBytes(std::initializer_list<uint16_t> words)
{
    Bytes out;
    for (uint16_t w : words) PutLe(out, w, 2);
    return out;
}

// Exactly `count` bytes from `at` on; when the bytes end before, the test fails and
// the answer is empty.
inline Bytes SliceExact(const Bytes& bytes, size_t at, size_t count)
{
    if (at > bytes.size() || bytes.size() - at < count) {
        ADD_FAILURE() << "slice " << at << "+" << count << " beyond " << bytes.size() << " bytes";
        return {};
    }
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                 bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
}

// Up to `count` bytes from `from` on: fewer where the bytes end, none from beyond.
inline Bytes Slice(const Bytes& bytes, size_t from, size_t count)
{
    if (from >= bytes.size()) return {};
    const size_t end = bytes.size() - from < count ? bytes.size() : from + count;
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

// Little-endian numbers read back; one that runs beyond the bytes fails the test and
// reads as 0.
inline uint64_t LeAt(const Bytes& bytes, size_t at, size_t count)
{
    const Bytes b = SliceExact(bytes, at, count);
    uint64_t value = 0;
    for (size_t i = b.size(); i > 0; --i) value = value << 8 | b[i - 1];
    return value;
}

inline uint16_t WordAt(const Bytes& bytes, size_t at) { return static_cast<uint16_t>(LeAt(bytes, at, 2)); }

inline uint32_t DwordAt(const Bytes& bytes, size_t at) { return static_cast<uint32_t>(LeAt(bytes, at, 4)); }

inline uint64_t QwordAt(const Bytes& bytes, size_t at) { return LeAt(bytes, at, 8); }

// Little-endian pairs of bytes from `from` on as words (an odd last byte is dropped).
inline Words AsWords(const Bytes& bytes, size_t from = 0)
{
    Words out;
    for (size_t i = from; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
    return out;
}

// The 16-bit sum of the bytes from `from` on, as a template header's checksum.
inline uint16_t ByteSum(const Bytes& bytes, size_t from)
{
    uint32_t sum = 0;
    for (size_t i = from; i < bytes.size(); ++i) sum += bytes[i];
    return static_cast<uint16_t>(sum & 0xFFFF);
}

// "41 0D 20 " for the bytes 0x41, 0x0D, 0x20.
inline std::string Hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
        out += ' ';
    }
    return out;
}

} // namespace cnvtest
