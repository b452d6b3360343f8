#pragma once
// Byte-order reads of the printer's and the files' fields. The caller has checked
// that the bytes are there.
#include <cstdint>

// The 32-bit little-endian value at `p` (4 bytes).
inline uint32_t ReadLe32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
