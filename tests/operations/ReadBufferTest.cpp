// Reading what the printer has sent: print queues only, the device check after the
// read, and a count that never claims more than the caller's buffer holds.
#include <cstdint>
#include <string>
#include <vector>

#include "QueriesFixture.h"

namespace queries_test {
namespace {

using ReadBufferTest = QueriesTest;

TEST_F(ReadBufferTest, ReadsFirstAndChecksThePrinterAfterwards)
{
    status.bufferBytes = {0x1B, 0x40, 0x00};
    uint8_t buffer[1024] = {};
    uint32_t count = sizeof buffer;
    EXPECT_EQ(ops.ReadBuffer(buffer, &count), -1);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), (std::vector<uint8_t>{0x1B, 0x40, 0x00, 0x00}));
    EXPECT_EQ(status.calls, (std::vector<std::string>{"ReadBuffer", "QueryStatus", "QuerySeriesAndModelCode"}));
    EXPECT_TRUE(Logged("Start - ReadBuffer"));
    EXPECT_TRUE(Logged("Exit - ReadBuffer (lResult=-1)"));
}

TEST_F(ReadBufferTest, AddressTargetIsRefusedWithoutAnyPrinterTraffic)
{
    UseAddressTarget();
    uint8_t buffer[16] = {};
    uint32_t count = sizeof buffer;
    EXPECT_EQ(ops.ReadBuffer(buffer, &count), 107);
    EXPECT_FALSE(PrinterTouched());
    EXPECT_TRUE(Logged("*ERR - Not support ReadBuffer by LAN."));
    EXPECT_TRUE(Logged("Exit - ReadBuffer (lResult=107)"));
}

TEST_F(ReadBufferTest, ReadinessAndFailures)
{
    const struct {
        const char* name;
        int32_t ready;
        int32_t readResult;
        int32_t state;
        ResultCode result;
        bool read;
        bool checked;
    } cases[] = {
        // A print queue on a TCP/IP port whose SNMP library is missing still reads.
        {"SNMP library missing", 114, -1, 0, -1, true, true},
        {"unsupported status object", 105, -1, 0, 105, false, false},
        {"read fails", -1, 300, 0, 300, true, false},
        {"busy after the read", -1, -1, 0x3001, 0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetStatus();
        status.ready = c.ready;
        status.readResult = c.readResult;
        status.state = c.state;
        status.bufferBytes = {0xAA, 0xBB};
        uint8_t buffer[8] = {};
        uint32_t count = sizeof buffer;
        EXPECT_EQ(ops.ReadBuffer(buffer, &count), c.result);
        EXPECT_EQ(status.Count("ReadBuffer"), c.read ? 1 : 0);
        EXPECT_EQ(status.Count("QueryStatus"), c.checked ? 1 : 0);
        EXPECT_EQ(status.clears > 0, c.result != -1);
        // What was read stays in the buffer, also when the check afterwards fails.
        if (c.read && c.readResult == -1) {
            EXPECT_EQ(buffer[1], 0xBB);
        }
    }
    EXPECT_TRUE(Logged("*ERR - Failed to ReadBuffer. 12c"));
}

TEST_F(ReadBufferTest, CountComingBackNeverExceedsTheWantedNumber)
{
    status.bufferBytes = std::vector<uint8_t>(64, 0x11);
    status.reportedCount = 2000; // a status object that claims more than it was asked
    uint8_t buffer[16] = {};
    uint32_t count = sizeof buffer;
    EXPECT_EQ(ops.ReadBuffer(buffer, &count), -1);
    EXPECT_EQ(count, 16u);
}

TEST_F(ReadBufferTest, MissingBufferOrCountIsRefused)
{
    uint8_t buffer[4] = {};
    uint32_t count = sizeof buffer;
    EXPECT_EQ(ops.ReadBuffer(nullptr, &count), 0);
    EXPECT_EQ(ops.ReadBuffer(buffer, nullptr), 0);
    EXPECT_FALSE(PrinterTouched());
    EXPECT_TRUE(Logged("*ERR: Invalid arguments."));
}

} // namespace
} // namespace queries_test
