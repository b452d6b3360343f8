// The byte-order reads and writes of the printer's and the files' fields.
#include "platform/text/Bytes.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The trailing 0xEE in each array lies past the four bytes read, so a read that reached it would
// give a value other than the expected one.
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
    // std::hex makes a failing case print its expected value in hex.
    for (const auto& c : cases) EXPECT_EQ(ReadLe32(c.bytes), c.value) << std::hex << c.value;
}

// ReadBe32(bytes + 1) takes 0xFF, 0x01, 0x7F, 0xEE with the first as the highest, giving
// 0xFF017FEE, so the fifth byte is the last one any read here reaches.
TEST(Bytes, OtherWidthsAndOrders)
{
    const uint8_t bytes[5] = {0x80, 0xFF, 0x01, 0x7F, 0xEE};
    EXPECT_EQ(ReadLe16(bytes), 0xFF80u); // the high byte never sign-extends
    EXPECT_EQ(ReadLe16(bytes + 2), 0x7F01u);
    EXPECT_EQ(ReadBe16(bytes), 0x80FFu);
    EXPECT_EQ(ReadBe16(bytes + 1), 0xFF01u);
    EXPECT_EQ(ReadBe32(bytes), 0x80FF017Fu);
    EXPECT_EQ(ReadBe32(bytes + 1), 0xFF017FEEu);
}

// The 0xEE fill marks bytes that no write may change.
TEST(Bytes, WritesPutTheLowestByteFirstAndTouchNothingBeyond)
{
    uint8_t bytes[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    WriteLe16(bytes, 0x8001);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0x80);
    EXPECT_EQ(bytes[2], 0xEE);
    // This write starts at bytes[1] and replaces the 0x80 left there, while bytes[0] keeps its
    // 0x01; its four bytes end at bytes[4], so bytes[5] must still be 0xEE.
    WriteLe32(bytes + 1, 0xFF7F0102u);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(ReadLe32(bytes + 1), 0xFF7F0102u);
    EXPECT_EQ(bytes[1], 0x02);
    EXPECT_EQ(bytes[4], 0xFF);
    EXPECT_EQ(bytes[5], 0xEE);
}

TEST(Bytes, BigEndianWritesPutTheHighestByteFirstAndReadBack)
{
    uint8_t bytes[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    WriteBe16(bytes, 0x8001);
    EXPECT_EQ(bytes[0], 0x80);
    EXPECT_EQ(bytes[1], 0x01);
    EXPECT_EQ(bytes[2], 0xEE);
    EXPECT_EQ(ReadBe16(bytes), 0x8001u);
    // This overlaps the earlier write at bytes[1], replacing 0x01 with 0xFF, the highest byte of
    // the value.
    WriteBe32(bytes + 1, 0xFF7F0102u);
    EXPECT_EQ(bytes[0], 0x80);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[4], 0x02);
    EXPECT_EQ(bytes[5], 0xEE);
    EXPECT_EQ(ReadBe32(bytes + 1), 0xFF7F0102u);
}

} // namespace
