// The checks of a file against the printer: series and model codes, country code,
// the stored headers after a transfer, and the wait for a printer that restarts.
#include <string>
#include <vector>

#include "TransferFixture.h"

namespace {

using VerifyTest = TransferTest;

// Each case may queue a failed block read, then checks the file's series and model against the
// printer. The first case is the printer's own pair and passes with -1.
TEST_F(VerifyTest, SeriesAndModelCodesMustEqualThePrinters)
{
    const struct {
        char series;
        char model;
        int32_t readResult;
        ResultCode expected;
    } cases[] = {
        {'7', 'E', -1, -1},
        {'7', 'F', -1, 111},
        {'5', 'E', -1, 111},
        {'7', 'E', 300, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.series) + c.model + " " + std::to_string(c.readResult));
        // Marking the cache stale makes the call read the block afresh, so a queued read result is
        // used by this case and not answered from an earlier one.
        status.cacheValid = false;
        if (c.readResult != -1) status.blockReadResults = {c.readResult};
        // Only a mismatch or a failed read clears the cache, so a -1 case must leave this count
        // unchanged and every other case must add exactly one.
        const int clears = status.clears;
        EXPECT_EQ(ops.VerifySeriesAndModelCode(c.series, c.model), c.expected);
        EXPECT_EQ(status.clears - clears, c.expected == -1 ? 0 : 1);
    }
    EXPECT_TRUE(Logged("       Rpk Series = 37, Model = 46"));
    EXPECT_TRUE(Logged("       Dev Series = 37, Model = 45"));
    EXPECT_TRUE(Logged("*ERR - Failed to QuerySeriesAndModelCode."));
    EXPECT_TRUE(Logged("Exit - VerifySeriesAndModelCode.(lResult = 111)"));
}

// The fresh read's result picks the path: 301 and 304 lead to a re-read with QueryStatus, and any
// other failure is returned as is.
TEST_F(VerifyTest, CountryCodeTable)
{
    struct Row {
        const char* name;
        char file;
        int32_t freshResult;  // QueryTrStatus
        char printerNow;      // byte 5 of the printer's block
        int32_t rereadResult; // QueryStatus after a 301/304
        ResultCode expected;
        bool reread;
    };
    const Row rows[] = {
        {"file zero skips", '0', -1, '2', -1, -1, false},
        {"printer zero skips", '1', -1, '0', -1, -1, false},
        {"equal", '1', -1, '1', -1, -1, false},
        {"different", '1', -1, '2', -1, 112, false},
        {"other failure is the result", '1', 300, '1', -1, 300, false},
        {"301, re-read equal", '1', 301, '1', -1, -1, true},
        {"304, re-read different", '1', 304, '2', -1, 112, true},
        {"301, re-read printer zero", '1', 301, '0', -1, -1, true},
        {"304, re-read fails", '1', 304, '1', 300, 300, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        wire.events.clear();
        // The printer's code goes into the live block before the queued fresh reply is built from
        // it, so the fresh read and any re-read report the same code.
        status.live.bytes[5] = static_cast<uint8_t>(r.printerNow);
        status.trReplies = {{r.freshResult, status.live}};
        status.cacheValid = false;
        if (r.rereadResult != -1) status.blockReadResults = {r.rereadResult};
        EXPECT_EQ(ops.VerifyCountryCode(r.file), r.expected);
        // A file code of '0' returns before the printer is asked. Every other row sends
        // QueryTrStatus, even when the printer's code then turns out to be '0'.
        EXPECT_EQ(wire.Has("status.QueryTrStatus"), r.file != '0');
        EXPECT_EQ(wire.Has("status.QueryStatus"), r.reread);
    }
    EXPECT_TRUE(Logged("CountryCode verification was skipped because the file's countryCode is zero."));
    EXPECT_TRUE(Logged("CountryCode verification was skipped because the device's code is zero."));
    EXPECT_TRUE(Logged("       Arg = 31, Device = 32."));
    EXPECT_TRUE(Logged("*ERR - Failed to QueryTrStatus.(301)"));
}

// The re-read after a failed fresh read asks the printer again: a country code
// cached from before does not decide.
TEST_F(VerifyTest, CountryReReadDoesNotAnswerFromTheOldCache)
{
    // The cache holds the file's own code and is marked valid, while the printer now reports '2'.
    // Getting 112 proves that the re-read reached the live block.
    status.cache = StatusReply().HeaderCheck(1);
    status.cache.bytes[5] = '1';
    status.cacheValid = true;
    status.live.bytes[5] = '2';
    status.trReplies = {{301, status.live}};
    EXPECT_EQ(ops.VerifyCountryCode('1'), 112);
    EXPECT_GE(status.clears, 1);
}

TEST_F(VerifyTest, StoredHeadersTable)
{
    HeaderSpec file;
    // Builds a stored header from a copy of the default spec with one field changed, so file stays
    // the same for the other rows.
    const auto changed = [&](auto change) {
        HeaderSpec h = file;
        change(h);
        return StoredHeader(h);
    };
    Tq3HeaderInfo sameTitleOtherTail = StoredHeader(file);
    // Index 8 lies past the title's 0 byte, and a comparison that stops at that byte must still
    // find this header.
    sameTitleOtherTail.title[8] = 'Z'; // behind the title's 0 byte

    struct Row {
        const char* name;
        std::vector<Tq3HeaderInfo> stored;
        ResultCode expected;
    };
    const std::vector<Row> rows = {
        {"found", {StoredHeader(file)}, -1},
        {"found among others", {FactoryHeaders()[0], StoredHeader(file), FactoryHeaders()[2]}, -1},
        {"title ends at its 0 byte", {sameTitleOtherTail}, -1},
        {"other title", {changed([](HeaderSpec& h) { h.title = "LABEL02"; })}, 304},
        {"other type", {changed([](HeaderSpec& h) { h.type = 0x0200; })}, 304},
        {"other checksum", {changed([](HeaderSpec& h) { h.checksum = 0x1235; })}, 304},
        {"other low time", {changed([](HeaderSpec& h) { h.timeLow ^= 1; })}, 304},
        {"other high time", {changed([](HeaderSpec& h) { h.timeHigh ^= 0x100; })}, 304},
        {"nothing stored", {}, 304},
        {"other data size only", {changed([](HeaderSpec& h) { h.dataSize = 99; })}, -1},
    };
    // Title, type, checksum and both halves of the time must match. A differing data size alone
    // still counts as found.
    const std::vector<Tq3HeaderInfo> records = {StoredHeader(file)};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ClearLog();
        status.stored = r.stored;
        EXPECT_EQ(ops.VerifyTQ3Headers(&records, 3), r.expected);
        if (r.expected == 304) {
            EXPECT_TRUE(Logged("*Failed to validate TQ3 headers.(Record No.=0)"));
        }
    }
}

TEST_F(VerifyTest, OnlyTheVerifiedRecordTypesAreLookedFor)
{
    std::vector<Tq3HeaderInfo> records;
    // None of these three types is a checked one, so the call succeeds even with nothing stored.
    for (const uint16_t type : {uint16_t{0x0900}, uint16_t{0x0B00}, uint16_t{0x0700}}) {
        HeaderSpec h;
        h.type = type;
        records.push_back(StoredHeader(h));
    }
    status.stored.clear();
    EXPECT_EQ(ops.VerifyTQ3Headers(&records, 3), -1);

    // Every checked type; the first one missing is named by its index.
    const uint16_t checked[] = {0x0100, 0x0200, 0x0300, 0x0600, 0x0601, 0x0610, 0x0680, 0x0681, 0x0800, 0x0810};
    for (const uint16_t type : checked) {
        SCOPED_TRACE(type);
        HeaderSpec present;
        HeaderSpec missing;
        missing.type = type;
        missing.title = "MISSING";
        // Record 0 is stored and found. Record 1 has the checked type under another title, so it
        // is the first missing record and index 1 is logged.
        const std::vector<Tq3HeaderInfo> two = {StoredHeader(present), StoredHeader(missing)};
        status.stored = {StoredHeader(present)};
        ClearLog();
        EXPECT_EQ(ops.VerifyTQ3Headers(&two, 3), 304);
        EXPECT_TRUE(Logged("*Failed to validate TQ3 headers.(Record No.=1)"));
    }
}

TEST_F(VerifyTest, StoredHeadersAreAskedForEverySecondForFiveMinutes)
{
    HeaderSpec file;
    const std::vector<Tq3HeaderInfo> records = {StoredHeader(file)};
    status.stored = records;

    // Each of the two failed queries is followed by a 1000 ms sleep, and then the record is found.
    status.headerResults = {300, 300};
    EXPECT_EQ(ops.VerifyTQ3Headers(&records, 3), -1);
    EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{1000, 1000}));

    // 105 ends the waiting: the printer lists nothing, and the record is missing.
    status.headerResults = {105};
    EXPECT_EQ(ops.VerifyTQ3Headers(&records, 3), 304);

    for (const int kind : {2, 3, 4}) {
        SCOPED_TRACE(kind);
        const uint64_t start = clock.NowMs();
        // 400 failures outlast the 300 one-second waits of five minutes, so the deadline ends the
        // loop rather than the queue running out.
        status.headerResults.assign(400, 300);
        EXPECT_EQ(ops.VerifyTQ3Headers(&records, kind), kind == 2 ? 306 : 305);
        EXPECT_EQ(clock.NowMs() - start, 300000u);
    }
    EXPECT_TRUE(Logged("*Failed to query TQ3 headers due to timeout."));
}

TEST_F(VerifyTest, WaitForConnectAsksThePrinterAfreshEveryThreeSeconds)
{
    // Cached from before the restart: without clearing the cache the first query
    // would answer at once.
    status.cacheValid = true;
    // After two failed reads, each followed by a 3000 ms sleep, the third read succeeds. Three
    // QueryStatus calls on the wire show that each attempt asked the printer despite the valid
    // cache.
    status.blockReadResults = {300, 300};
    EXPECT_EQ(ops.WaitForConnect(3), -1);
    EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{3000, 3000}));
    EXPECT_EQ(wire.Count("status.QueryStatus"), 3);
    EXPECT_TRUE(Logged("Device responded."));
}

TEST_F(VerifyTest, WaitForConnectGivesUpAfterAMinute)
{
    for (const int kind : {2, 3, 4}) {
        SCOPED_TRACE(kind);
        wire.events.clear();
        const uint64_t start = clock.NowMs();
        // 100 failures outlast the 20 queries that fit in 60000 ms at three seconds each, so the
        // minute's deadline ends the wait. Kind 2 gives 306, and kinds 3 and 4 give 305.
        status.blockReadResults.assign(100, 300);
        EXPECT_EQ(ops.WaitForConnect(kind), kind == 2 ? 306 : 305);
        EXPECT_EQ(clock.NowMs() - start, 60000u);
        EXPECT_EQ(wire.Count("status.QueryStatus"), 20);
    }
    EXPECT_TRUE(Logged("*ERR - Device didn't response within timeout."));
    EXPECT_TRUE(Logged("End - WaitForConnect (lResult = 305)"));
}

} // namespace
