// The status-block fields. // Expected values are written out by hand from the layouts, never derived from
// the code under test.
#include <gtest/gtest.h>

#include "SampleStatusReply.h"
#include "connections/StatusBlock.h"

namespace {

TEST(StatusBlockTest, FieldsComeFromTheirOffsets)
{
    StatusBlock block;
    ASSERT_TRUE(block.Assign(kSampleReply, sizeof kSampleReply));
    EXPECT_EQ(block.HeadMark(), 0x81);
    EXPECT_EQ(block.BlockSize(), 0x20);
    EXPECT_EQ(block.SeriesCode(), '7');
    EXPECT_EQ(block.ModelCode(), 'E');
    EXPECT_EQ(block.CountryCode(), '0');
    EXPECT_EQ(block.HeaderCheckByte(), 0x01);
    EXPECT_TRUE(block.AcceptsUserFonts());
    EXPECT_EQ(block.ErrorWord(), 0x0000);
    EXPECT_FALSE(block.HasError());
    EXPECT_EQ(block.MediaWidth(), 62);
    EXPECT_EQ(block.MediaType(), 0x0B);
    EXPECT_FALSE(block.IsContinuousTape());
    EXPECT_EQ(block.MediaLength(), 29);
    EXPECT_EQ(block.StatusType(), 1);
    EXPECT_EQ(block.ExpectedSize(), 0x00012345u);
    EXPECT_TRUE(block.IsFileStatusReply());
}

TEST(StatusBlockTest, BitsAndMarksThatChangeTheAnswer)
{
    StatusBlock block;
    ASSERT_TRUE(block.Assign(kSampleReply, sizeof kSampleReply));

    block.bytes[7] = 0xFE; // every bit but the font bit
    EXPECT_FALSE(block.AcceptsUserFonts());
    block.bytes[11] = 0x4A; // continuous tape whatever the high nibble says
    EXPECT_TRUE(block.IsContinuousTape());
    block.bytes[11] = 0xA4;
    EXPECT_FALSE(block.IsContinuousTape());

    block.bytes[9] = 0x01;
    EXPECT_EQ(block.ErrorWord(), 0x0100);
    EXPECT_TRUE(block.HasError());

    block.bytes[24] = 0xFF;
    block.bytes[25] = 0xFF;
    block.bytes[26] = 0xFF;
    block.bytes[27] = 0xFF;
    EXPECT_EQ(block.ExpectedSize(), 0xFFFFFFFFu);

    // A status reply (0x80) or a wrong status type is no file-status reply.
    block.bytes[0] = 0x80;
    EXPECT_FALSE(block.IsFileStatusReply());
    block.bytes[0] = 0x81;
    block.bytes[18] = 0x00;
    EXPECT_FALSE(block.IsFileStatusReply());
}

TEST(StatusBlockTest, ShortInputLeavesTheBlockUnchanged)
{
    StatusBlock block;
    EXPECT_FALSE(block.Assign(kSampleReply, 31));
    EXPECT_FALSE(block.Assign(nullptr, 32));
    EXPECT_EQ(block.SeriesCode(), 0);
    EXPECT_EQ(block.HeadMark(), 0);
}

} // namespace
