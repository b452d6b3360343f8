// The shared status cache. // Expected values are written out by hand from the layouts, never derived from
// the code under test.
#include <gtest/gtest.h>

#include "SampleStatusReply.h"
#include "connections/StatusBlock.h"
#include "connections/StatusCache.h"

namespace {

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

} // namespace
