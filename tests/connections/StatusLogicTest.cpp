// The printer-state table, the status-block fields, the shared status cache and
// the model-name table. Expected values are written out by hand from the
// layouts, never derived from the code under test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connections/ModelNames.h"
#include "connections/PrinterState.h"
#include "connections/StatusBlock.h"
#include "connections/StatusCache.h"

namespace {

struct StateCase {
    uint8_t errorByte1;
    uint8_t errorByte2;
    int32_t state;
};

// Every row of the table, plus words it does not list: two bits set, an
// unlisted pattern, all bits.
const StateCase kStateCases[] = {
    {0x00, 0x00, 0},      {0x01, 0x00, 0x3001}, {0x02, 0x00, 0x3001}, {0x10, 0x00, 0x3003}, {0x00, 0x01, 0x3010},
    {0x00, 0x04, 0x3005}, {0x00, 0x10, 0x3006}, {0x00, 0x40, 0x3007}, {0x08, 0x00, 0x3008}, {0x00, 0x20, 0x3013},
    {0x04, 0x00, 0x3018}, {0x00, 0x80, 0x5001}, {0x40, 0x00, 0x5003}, {0x80, 0x00, 0x5004}, {0x00, 0x02, 0x5005},
    {0x00, 0x08, 0x5010}, {0x20, 0x00, 3},      {0x03, 0x00, 0},      {0x01, 0x01, 0},      {0xFF, 0xFF, 0},
};

TEST(PrinterStateTest, ErrorWordMapsThroughTheWholeTable)
{
    for (const StateCase& c : kStateCases) {
        StatusBlock block;
        block.bytes[8] = c.errorByte1;
        block.bytes[9] = c.errorByte2;
        // Neighbouring bytes must not leak into the word.
        block.bytes[7] = 0xFF;
        block.bytes[10] = 0xFF;
        EXPECT_EQ(PrinterState::FromStatusBlock(block), c.state)
            << "error bytes " << int(c.errorByte1) << "," << int(c.errorByte2);
    }
}

// A status reply as a printer sends it: 7 E 0, fonts accepted, a die-cut
// label 62 x 29 mm, file status expecting 0x00012345 bytes.
const uint8_t kSampleReply[32] = {
    0x81, 0x20, 0x42, '7',  'E',  '0',  0x01, 0x01, // 0-7
    0x00, 0x00, 62,   0x0B, 0xEE, 0xEE, 0xEE, 0xEE, // 8-15
    0xEE, 29,   0x01, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, // 16-23
    0x45, 0x23, 0x01, 0x00, 0xEE, 0xEE, 0xEE, 0xEE, // 24-31
};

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

TEST(StatusCacheTest, ReadsOnceUntilCleared)
{
    StatusCache cache;
    EXPECT_FALSE(cache.IsValid());
    EXPECT_EQ(cache.Block().SeriesCode(), 0); // zeroed before the first read

    int reads = 0;
    auto reader = [&](StatusBlock& block) {
        ++reads;
        block.Assign(kSampleReply, sizeof kSampleReply);
        return int32_t{-1};
    };
    EXPECT_EQ(cache.Fill(reader), -1);
    EXPECT_EQ(cache.Fill(reader), -1);
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(cache.IsValid());
    EXPECT_EQ(cache.Block().ModelCode(), 'E');

    cache.Clear();
    EXPECT_FALSE(cache.IsValid());
    EXPECT_EQ(cache.Fill(reader), -1);
    EXPECT_EQ(reads, 2);
}

TEST(StatusCacheTest, FailedReadKeepsWhatWasThere)
{
    StatusCache cache;
    // A failing read that scribbles into its block must not reach the cache.
    auto failing = [](StatusBlock& block) {
        block.bytes[3] = 'X';
        return int32_t{300};
    };
    EXPECT_EQ(cache.Fill(failing), 300);
    EXPECT_FALSE(cache.IsValid());
    EXPECT_EQ(cache.Block().SeriesCode(), 0);

    ASSERT_EQ(cache.Fill([](StatusBlock& block) {
        block.Assign(kSampleReply, sizeof kSampleReply);
        return int32_t{-1};
    }),
              -1);
    cache.Clear();
    EXPECT_EQ(cache.Fill(failing), 300);
    EXPECT_FALSE(cache.IsValid());
    EXPECT_EQ(cache.Block().SeriesCode(), '7');
}

struct ModelCase {
    char series;
    char model;
    int32_t result;
    const char* name; // expected name; null: left as it was
};

const ModelCase kModelCases[] = {
    {'7', 'E', -1, "Tarvell HX-5170K"},
    {'7', 'F', -1, "Tarvell HX-5190KL"},
    {'6', 'C', -1, "Tarvell WN-614"},
    {'6', 'D', -1, "Tarvell WN-615"},
    {'6', 'E', -1, "Tarvell WN-654"},
    {'6', 'F', -1, "Tarvell WN-655"},
    {'6', 'G', -1, "Tarvell WN-675"},
    {'7', 'G', 0, nullptr},
    {'E', '7', 0, nullptr},
    {'e', '7', 0, nullptr},
    {'7', 'e', 0, nullptr},
    {0, 0, 0, nullptr},
};

TEST(ModelNamesTest, LooksUpSeriesAndModelTogether)
{
    for (const ModelCase& c : kModelCases) {
        std::string name = "previous";
        EXPECT_EQ(GetDeviceNameFromCode(c.series, c.model, &name), c.result) << c.series << c.model;
        EXPECT_EQ(name, c.name ? c.name : "previous") << c.series << c.model;
    }
    EXPECT_EQ(GetDeviceNameFromCode('7', 'E', nullptr), 0);
}

} // namespace
