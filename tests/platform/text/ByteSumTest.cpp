// The 16-bit byte sum of template bodies and font data.
#include "platform/text/ByteSum.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(ByteSum16, IsTheByteSumModulo65536)
{
    EXPECT_EQ(platform::ByteSum16(nullptr, 0), 0);
    const uint8_t abc[] = {0x41, 0x42, 0x43};
    EXPECT_EQ(platform::ByteSum16(abc, sizeof abc), 0x00C6);
    // 300 bytes of 0xFF sum to 76500, which is 10964 (0x2AD4) past 65536.
    const std::vector<uint8_t> ff(300, 0xFF);
    EXPECT_EQ(platform::ByteSum16(ff.data(), ff.size()), 0x2AD4);
}

TEST(ByteSum16, EveryLengthAndStartSumsEachByteOnce)
{
    // Lengths across the whole steps of a fast sum and their tails, from starts that
    // are not aligned, against one byte at a time.
    std::vector<uint8_t> bytes(4096 + 64);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 0xC5);
    for (size_t start = 0; start < 4; ++start) {
        for (size_t length = 0; length <= 4096; length += length < 100 ? 1 : 333) {
            uint16_t sum = 0;
            for (size_t i = 0; i < length; ++i) sum = static_cast<uint16_t>(sum + bytes[start + i]);
            ASSERT_EQ(platform::ByteSum16(bytes.data() + start, length), sum) << start << " " << length;
        }
    }
}

} // namespace
