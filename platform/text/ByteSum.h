#pragma once
// The 16-bit byte sum a printer checks a template's body and a font's data with.
#include <cstddef>
#include <cstdint>

namespace platform {

// The sum of the bytes as unsigned values, modulo 65536.
uint16_t ByteSum16(const uint8_t* bytes, size_t count);

} // namespace platform
