// The storage and read-buffer answer texts. Every expected text is written out
// by hand.
#include <gtest/gtest.h>

#include "answers/CommandOutput.h"

namespace {

TEST(CommandOutput, StorageAndBufferTexts)
{
    EXPECT_EQ(FormatStorageText("All Storage Space     ", 1048576), "All Storage Space       1,024KB");
    EXPECT_EQ(FormatStorageText("Storage Available     ", 1023), "Storage Available           0KB");
    EXPECT_EQ(FormatStorageText("x", 4294967295u), "x4,194,303KB");
    const uint8_t bytes[] = {0x00, 0x1b, 0xff, 0x0a};
    EXPECT_EQ(FormatReadBufferText(bytes, 4), "Read length: 4\nRead Content: 0x0, 0x1b, 0xff, 0xa");
    EXPECT_EQ(FormatReadBufferText(bytes, 1), "Read length: 1\nRead Content: 0x0");
    EXPECT_EQ(FormatReadBufferText(bytes, 0), "Read length: 0\nRead Content: ");
}

} // namespace
