// The two queries that send printer commands themselves: the restart with its wait
// for the printer to come back, and the memory query inside raster mode. The
// printer model goes off the line when it gets the restart command.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QueriesFixture.h"

namespace queries_test {
namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kRestartBlock = {0x1B, 0x69, 0x61, 0x01, 0x1B, 0x69, 0x55, 0x78};
const Bytes kMemoryBlock = {0x1B, 0x69, 0x61, 0x01, 0x1B, 0x69, 0x46, 0x49};
const Bytes kLeaveRasterMode = {0x1B, 0x69, 0x61, 0xFF};

class CommandQueriesTest : public QueriesTest {
public:
    // The printer asks for its login password for transfers, and one is given, so
    // the commands take the HTTPS road.
    void UseHttpsRoad()
    {
        UseAddressTarget();
        status.httpSupportResult = -1;
        status.httpSupport = 1;
        status.loginModeResult = -1;
        status.loginMode = 0;
        vireon.password = "secret";
    }

    std::vector<Bytes> ReceivedOn(const std::string& channel) const
    {
        std::vector<Bytes> out;
        for (const Received& r : printer.received)
            if (r.channel == channel) out.push_back(r.bytes);
        return out;
    }
};

using RestartTest = CommandQueriesTest;
using MemoryTest = CommandQueriesTest;

TEST_F(RestartTest, WaitsForThePrinterToAnswerAgainWithinAMinuteOfTheCommand)
{
    const struct {
        const char* name;
        std::optional<uint64_t> backAfterMs;
        uint32_t readCostMs; // how long one status read takes
        ResultCode result;
        int readsAfterCommand;
        uint64_t sleptMs;
    } cases[] = {
        // Checks at 15 s, 16 s, ... 20 s.
        {"back after 20 s", 20000, 0, -1, 6, 15000 + 5 * 1000},
        // The check at 58 s succeeds: still in time.
        {"back after 58 s", 58000, 0, -1, 44, 15000 + 43 * 1000},
        // The last check starts at 59 s; then the minute is over. Without a fresh
        // status read after the command, the cached idle printer of the device check
        // would have answered the first check at 15 s.
        {"never back", std::nullopt, 0, 300, 45, 15000 + 45 * 1000},
        // Each read takes 3 s: checks start at 15, 19, ... 59 s; the one at 59 s
        // succeeds but ends at 62 s, past the minute.
        {"answers too late", 59000, 3000, 300, 12, 15000 + 11 * 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        printer.Reset();
        printer.restartTakesMs = c.backAfterMs;
        status.cacheValid = false;
        status.blockReads = 0;
        readCostMs = c.readCostMs;
        const uint64_t sleptBefore = clock.TotalSleptMs();

        EXPECT_EQ(ops.Restart(), c.result);
        EXPECT_EQ(ReceivedOn("port"), std::vector<Bytes>{kRestartBlock});
        EXPECT_EQ(status.blockReads, 1 + c.readsAfterCommand); // 1: the check before the command
        EXPECT_EQ(clock.TotalSleptMs() - sleptBefore, c.sleptMs);
        EXPECT_EQ(Logged("*ERR - Timeout to check device status."), c.result == 300);
        EXPECT_EQ(Logged("Exit - Restart (lResult=" + std::to_string(c.result) + ")"), true);
    }
    EXPECT_TRUE(Logged("Start - Restart"));
}

TEST_F(RestartTest, FirstCheckComesRightAfterTheFifteenSecondPause)
{
    printer.restartTakesMs = 0; // back at once
    EXPECT_EQ(ops.Restart(), -1);
    EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>{15000});
    EXPECT_EQ(status.blockReads, 2);
}

TEST_F(RestartTest, GoesThroughTheHttpsClientWhenThePrinterWantsIt)
{
    UseHttpsRoad();
    printer.restartTakesMs = 16000;
    EXPECT_EQ(ops.Restart(), -1);
    EXPECT_EQ(ReceivedOn("https"), std::vector<Bytes>{kRestartBlock});
    EXPECT_TRUE(ReceivedOn("port").empty());
    ASSERT_EQ(vireon.sends.size(), 1u);
    EXPECT_EQ(vireon.sends[0].pathKind, 0);
    EXPECT_EQ(vireon.sends[0].headKind, 1);
}

TEST_F(RestartTest, RefusalsAndFailedSendsEndWithoutWaiting)
{
    const struct {
        const char* name;
        std::function<void(RestartTest&)> arrange;
        ResultCode result;
        const char* logLine;
    } cases[] = {
        {"busy printer", [](RestartTest& t) { t.status.state = 0x5001; }, 0,
         "*ERR - Failed to CheckStatusAndSupportedDevice. 0"},
        {"login password missing",
         [](RestartTest& t) {
             t.UseHttpsRoad();
             t.vireon.password.clear();
         },
         308, "*ERR - Failed to CheckVireonCommunication. 308"},
        {"nothing written", [](RestartTest& t) { t.firmwarePort->writeResults = {301}; }, 301, nullptr},
        {"HTTPS send fails",
         [](RestartTest& t) {
             t.UseHttpsRoad();
             t.vireon.sendResult = 309;
         },
         309, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dataPort = MakeDataPort(false);
        firmwarePort = MakeFirmwarePort(false);
        Connect();
        ResetStatus();
        vireon.Reset();
        printer.Reset();
        const uint64_t sleptBefore = clock.TotalSleptMs();
        c.arrange(*this);

        EXPECT_EQ(ops.Restart(), c.result);
        EXPECT_TRUE(printer.received.empty());
        EXPECT_EQ(clock.TotalSleptMs(), sleptBefore);
        EXPECT_GT(status.clears, 0);
        if (c.logLine != nullptr) {
            EXPECT_TRUE(Logged(c.logLine));
        }
    }
}

TEST_F(MemoryTest, QueryRunsInRasterModeAndTheModeIsLeftAfterwards)
{
    const struct {
        bool total;
        int kind;
    } cases[] = {{true, 1}, {false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        printer.received.clear();
        status.memoryKinds.clear();
        status.memoryBytes = 4194304;
        const size_t sleepsBefore = clock.Sleeps().size();
        uint32_t bytes = 0;
        EXPECT_EQ(ops.GetMemory(&bytes, c.total), -1);
        EXPECT_EQ(bytes, 4194304u);
        EXPECT_EQ(status.memoryKinds, std::vector<int>{c.kind});
        EXPECT_EQ(ReceivedOn("port"), (std::vector<Bytes>{kMemoryBlock, kLeaveRasterMode}));
        const std::vector<uint32_t> sleeps = clock.Sleeps();
        EXPECT_EQ(std::vector<uint32_t>(sleeps.begin() + static_cast<long>(sleepsBefore), sleeps.end()),
                  std::vector<uint32_t>{100});
        EXPECT_EQ(status.clears, 0);
    }
    EXPECT_TRUE(Logged("Start - GetMemory."));
    EXPECT_TRUE(Logged("Start to send Revert Command Mode Command."));
    EXPECT_TRUE(Logged("End - GetMemory (lResult = -1)"));
}

TEST_F(MemoryTest, FailedQueryStillLeavesRasterModeAndKeepsItsCode)
{
    status.memoryResult = 305;
    uint32_t bytes = 7;
    EXPECT_EQ(ops.GetMemory(&bytes, true), 305);
    EXPECT_EQ(ReceivedOn("port"), (std::vector<Bytes>{kMemoryBlock, kLeaveRasterMode}));
    EXPECT_EQ(status.clears, 1);
    EXPECT_TRUE(Logged("End - GetMemory (lResult = 305)"));

    // A query that worked, but the printer did not take the command that leaves
    // raster mode: that send's code.
    status.memoryResult = -1;
    firmwarePort->writeResults = {-1, 302};
    EXPECT_EQ(ops.GetMemory(&bytes, true), 302);
}

TEST_F(MemoryTest, CommandsTakeTheHttpsRoadTogether)
{
    UseHttpsRoad();
    uint32_t bytes = 0;
    EXPECT_EQ(ops.GetMemory(&bytes, false), -1);
    EXPECT_EQ(ReceivedOn("https"), (std::vector<Bytes>{kMemoryBlock, kLeaveRasterMode}));
    EXPECT_TRUE(ReceivedOn("port").empty());
}

TEST_F(MemoryTest, NothingIsSentBeforeARefusal)
{
    const struct {
        const char* name;
        std::function<void(MemoryTest&)> arrange;
        bool nullBytes;
        ResultCode result;
    } cases[] = {
        {"no byte count", [](MemoryTest&) {}, true, 0},
        {"model without the query", [](MemoryTest& t) { t.status.SetCodes('4', 'C'); }, false, 117},
        {"HTTPS support unreadable while the login mode is 0",
         [](MemoryTest& t) {
             t.UseHttpsRoad();
             t.status.httpSupportResult = 300;
         },
         false, 301},
        {"no connection objects",
         [](MemoryTest& t) { t.ops.SetPortInstances(nullptr, nullptr, nullptr, nullptr, nullptr); }, false, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetStatus();
        printer.Reset();
        c.arrange(*this);
        uint32_t bytes = 0;
        EXPECT_EQ(ops.GetMemory(c.nullBytes ? nullptr : &bytes, true), c.result);
        EXPECT_TRUE(printer.received.empty());
        EXPECT_EQ(status.Count("QueryMemory"), 0);
        Connect();
    }
    EXPECT_TRUE(Logged("*ERR: Invalid arguments."));
}

} // namespace
} // namespace queries_test
