// The little-endian reads of the printer's and the files' fields.
#include "common/Bytes.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(ReadLe32, TakesTheFirstByteAsTheLowest)
{
    const struct {
        uint8_t bytes[5];
        uint32_t value;
    } cases[] = {
        {{0x00, 0x00, 0x00, 0x00, 0xEE}, 0},
        {{0x01, 0x00, 0x00, 0x00, 0xEE}, 1},
        {{0x78, 0x56, 0x34, 0x12, 0xEE}, 0x12345678u},
        {{0x00, 0x00, 0x00, 0x80, 0xEE}, 0x80000000u}, // the top byte never sign-extends
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xEE}, 0xFFFFFFFFu},
        {{0x80, 0x81, 0x82, 0x83, 0xEE}, 0x83828180u},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadLe32(c.bytes), c.value) << std::hex << c.value;
}

} // namespace
