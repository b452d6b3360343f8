// What the query rows print, from the operations' answers through the same text
// builders main uses: the storage lines and the buffer dump.
#include <cstdint>
#include <string>

#include "QueriesFixture.h"
#include "answers/CommandOutput.h"

namespace queries_test {
namespace {

using RowTextTest = QueriesTest;

TEST_F(RowTextTest, StorageLinesShowKilobytesGrouped)
{
    status.memoryBytes = 4194304;
    uint32_t bytes = 0;
    ASSERT_EQ(ops.GetMemory(&bytes, true), -1);
    EXPECT_EQ(FormatStorageText("All Storage Space     ", bytes), "All Storage Space       4,096KB");
    status.memoryBytes = 1535; // rounded down
    ASSERT_EQ(ops.GetMemory(&bytes, false), -1);
    EXPECT_EQ(FormatStorageText("Storage Available     ", bytes), "Storage Available           1KB");
}

TEST_F(RowTextTest, BufferDumpListsTheBytesRead)
{
    status.bufferBytes = {0x1B, 0x40, 0x00};
    uint8_t buffer[1024] = {};
    uint32_t count = 1024;
    ASSERT_EQ(ops.ReadBuffer(buffer, &count), -1);
    EXPECT_EQ(FormatReadBufferText(buffer, count), "Read length: 3\nRead Content: 0x1b, 0x40, 0x0");
}

} // namespace
} // namespace queries_test
