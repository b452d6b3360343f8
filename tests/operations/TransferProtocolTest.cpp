// The transfer of one file: sending, the file-status replies of a USB printer, the
// restart wait of a network printer, reconnecting or leaving raster mode, the
// status polling and the check of the stored headers, with every wait on the fake
// clock.
#include <string>
#include <vector>

#include "TransferFixture.h"

namespace {

// True when `wanted` occurs in `events` in this order (other events between).
bool InOrder(const std::vector<std::string>& events, const std::vector<std::string>& wanted)
{
    // Greedy subsequence match: i counts how many wanted events have been met so far, and an event
    // only advances it when it equals the next one wanted. Example: events {a, x, b} with wanted
    // {a, b} reach i = 2 and return true; wanted {b, a} stop at i = 1 and return false.
    size_t i = 0;
    for (const std::string& e : events)
        if (i < wanted.size() && e == wanted[i]) ++i;
    return i == wanted.size();
}

class TransferProtocolTest : public TransferTest {
protected:
    // A package of one record that the printer stores as it was sent.
    void UsePackage(uint16_t type = 0x0100)
    {
        // UsePackage runs again in the looped tests, so the record is reset first and a type set
        // by an earlier case does not carry over.
        record = HeaderSpec();
        record.type = type;
        packageBytes = Package("HX-5170K", {record});
        path = WriteFile("pkg.rpk", packageBytes);
        records = {StoredHeader(record)};
        // The stored list is rebuilt from the factory headers, not appended to, so repeated calls
        // leave exactly one copy of the record for the verification to find.
        status.stored = FactoryHeaders();
        status.stored.push_back(StoredHeader(record));
    }

    // USB replies: received, then written completely.
    void ReceivedAndWritten() { status.fileReplies = {{-1, FileStatusReply(0)}, {-1, FileStatusReply(0)}}; }

    // restart and reconnect are passed through unchanged; the path and the expected headers are
    // the ones UsePackage or the test last set.
    ResultCode Transfer(int restart, int reconnect, bool templateFile = false)
    {
        return ops.SendFirmDataAndVerifyResult(path, restart, reconnect, &records, templateFile);
    }

    HeaderSpec record;
    std::string packageBytes;
    std::string path;
    std::vector<Tq3HeaderInfo> records;
};

// The fake's default node name takes the USB path. The first reply answers "received", the second
// says 4096 bytes are still expected, so a third is read, and its 0 ends the reads.
TEST_F(TransferProtocolTest, UsbPackageReadsFurtherRepliesUntilThePrinterExpectsNothing)
{
    UsePackage();
    status.fileReplies = {{-1, FileStatusReply(0)}, {-1, FileStatusReply(4096)}, {-1, FileStatusReply(0)}};
    CaptureConsole();
    EXPECT_EQ(Transfer(0, 0), -1);
    EXPECT_EQ(Console(),
              "Transferring pkg.rpk\n"
              "Waiting for receiving completion pkg.rpk\n"
              "Waiting for writing completion pkg.rpk\n"
              "Verifying pkg.rpk\n");
    // The receiving reply is read with a 60000 ms timeout and each writing reply with 120000 ms.
    EXPECT_EQ(status.fileReplyTimeouts, (std::vector<uint64_t>{60000, 120000, 120000}));
    ASSERT_EQ(firmwarePort.writes.size(), 2u);
    EXPECT_EQ(firmwarePort.writes[0], ToBytes(packageBytes));
    EXPECT_EQ(firmwarePort.writes[1], kLeaveRasterMode);
    // A single 3000 ms sleep before the status polling: with restart 0 there is no restart wait.
    EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{3000}));
    EXPECT_TRUE(InOrder(wire.events, {"status.QueryNodeName", "port.Write", "status.ReadFileStatusInfoDefault",
                                      "status.ReadFileStatusInfo", "status.ReadFileStatusInfo", "port.Write",
                                      "status.QueryTrStatus", "status.QueryTq3Headers"}));
    // On this path completion is polled with QueryTrStatus; the HR printer status is asked only
    // when the node name is a network one, as in NetworkPrinterWaits.
    EXPECT_FALSE(wire.Has("status.QueryHrPrinterStatus"));
    EXPECT_EQ(status.clears, 0);
    EXPECT_TRUE(Logged("End - SendFirmDataAndVerifyResult.(-1)"));
}

// Any node name other than the network names used below ("TVW0001", "TVN0001") still gets the USB
// file-status reads.
TEST_F(TransferProtocolTest, NodeNameOtherThanNetworkIsHandledLikeUsb)
{
    UsePackage();
    status.answers["QueryNodeName"] = {-1, "PRN1234"};
    ReceivedAndWritten();
    EXPECT_EQ(Transfer(0, 0), -1);
    EXPECT_TRUE(wire.Has("status.ReadFileStatusInfoDefault"));
    EXPECT_FALSE(wire.Has("status.QueryHrPrinterStatus"));
}

// Head mark, size or status type out of place is logged as "invalid", set error bytes as "has
// error", and both return 304; a failed read returns that read's own code (300, 302, 303). In
// every case raster mode is never left and the status is never polled.
TEST_F(TransferProtocolTest, UsbReplyFaultsEndTheTransferBeforeRasterModeIsLeft)
{
    using Reply = testsupport::StatusReplyScript;
    const Reply ok{-1, FileStatusReply(0)};
    const struct {
        const char* name;
        std::vector<Reply> replies;
        ResultCode expected;
        const char* line;
    } cases[] = {
        {"received: head mark",
         {{-1, FileStatusReply(0).HeadMark(0x80)}},
         304,
         "*ERR - ReadFileStatusInfo data is invalid when receiving. HeadMark(128),Size(32),StatusType(1)"},
        {"received: size",
         {{-1, FileStatusReply(0).Size(0x10)}},
         304,
         "*ERR - ReadFileStatusInfo data is invalid when receiving. HeadMark(129),Size(16),StatusType(1)"},
        {"received: status type",
         {{-1, FileStatusReply(0).StatusType(2)}},
         304,
         "*ERR - ReadFileStatusInfo data is invalid when receiving. HeadMark(129),Size(32),StatusType(2)"},
        {"received: error byte",
         {{-1, FileStatusReply(0).Errors(1, 0)}},
         304,
         "*ERR - ReadFileStatusInfo data has error when receiving. Error1(1),Error2(0)"},
        {"received: no reply", {{300, {}}}, 300, "*ERR - Failed to read file status. Error(300)"},
        {"written: head mark",
         {ok, {-1, FileStatusReply(0).HeadMark(0x80)}},
         304,
         "*ERR - ReadFileStatusInfo data is invalid when writing. HeadMark(128),Size(32),StatusType(1),DivByte(0)"},
        {"written: error byte",
         {ok, {-1, FileStatusReply(0).Errors(0, 4)}},
         304,
         "*ERR - ReadFileStatusInfo data has error when writing. Error1(0),Error2(4)"},
        {"written: no reply", {ok, {302, {}}}, 302, "*ERR - Failed to read file status. Error(302)"},
        {"last after 4096: head mark",
         {ok, {-1, FileStatusReply(4096)}, {-1, FileStatusReply(0).HeadMark(0x80)}},
         304,
         "*ERR - ReadFileStatusInfo data is invalid when writing. HeadMark(128),Size(32),StatusType(1),DivByte(0)"},
        {"last after 4096: error byte",
         {ok, {-1, FileStatusReply(4096)}, {-1, FileStatusReply(0).Errors(2, 0)}},
         304,
         "*ERR - ReadFileStatusInfo data has error when writing. Error1(2),Error2(0)"},
        {"after 4096: no reply",
         {ok, {-1, FileStatusReply(4096)}, {303, {}}},
         303,
         "*ERR - Failed to read file status. Error(303)"},
        // The first reply after writing is checked before what it says is still expected.
        {"written: error byte, 4096 still expected",
         {ok, {-1, FileStatusReply(4096).Errors(3, 0)}, ok},
         304,
         "*ERR - ReadFileStatusInfo data has error when writing. Error1(3),Error2(0)"},
        {"written: head mark, 4096 still expected",
         {ok, {-1, FileStatusReply(4096).HeadMark(0x80)}, ok},
         304,
         "*ERR - ReadFileStatusInfo data is invalid when writing. HeadMark(128),Size(32),StatusType(1),DivByte(4096)"},
    };
    UsePackage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        wire.events.clear();
        firmwarePort.writes.clear();
        // The clear count is taken before each case, so each failure must raise it by itself
        // rather than pass on an earlier case's clears.
        const int clears = status.clears;
        status.fileReplies.assign(c.replies.begin(), c.replies.end());
        EXPECT_EQ(Transfer(0, 0), c.expected);
        EXPECT_TRUE(Logged(c.line));
        // The transfer ends right after sending, so the leave-raster-mode command never follows
        // the package.
        EXPECT_EQ(firmwarePort.writes.size(), 1u); // the package, no command after it
        EXPECT_FALSE(wire.Has("status.QueryTrStatus"));
        EXPECT_GT(status.clears, clears);
    }
}

// The third reply carries error bytes 9, 9 and still expects 2048 bytes, yet the transfer
// succeeds. Only the first and last replies are checked; the middle ones only decide whether
// reading goes on.
TEST_F(TransferProtocolTest, RepliesBetweenTheFirstAndTheLastAreNotChecked)
{
    UsePackage();
    status.fileReplies = {{-1, FileStatusReply(0)},
                          {-1, FileStatusReply(4096)},
                          {-1, StatusBlockBuilder().Errors(9, 9).ExpectedSize(2048)},
                          {-1, FileStatusReply(0)}};
    EXPECT_EQ(Transfer(0, 0), -1);
    // All four scripted replies were consumed, so the 2048 reply did lead to one more read.
    EXPECT_TRUE(status.fileReplies.empty());
}

// After "received", 2000 replies each still expect 4096 bytes, each scripted with 1000 as its
// third value. Reading stops at a limit of fake time, at most 601000 ms, and fails with 304 and
// DivByte(4096) while replies remain unread.
TEST_F(TransferProtocolTest, PrinterThatNeverSaysCompleteIsNotWaitedForWithoutEnd)
{
    UsePackage();
    status.fileReplies = {{-1, FileStatusReply(0)}};
    for (int i = 0; i < 2000; ++i) status.fileReplies.push_back({-1, FileStatusReply(4096), 1000});
    EXPECT_EQ(Transfer(0, 0), 304);
    EXPECT_TRUE(Logged(
        "*ERR - ReadFileStatusInfo data is invalid when writing. HeadMark(129),Size(32),StatusType(1),DivByte(4096)"));
    EXPECT_FALSE(status.fileReplies.empty());
    EXPECT_LE(Elapsed(), 600000u + 1000u);
    EXPECT_EQ(firmwarePort.writes.size(), 1u);
}

// A template file skips the "received" reply. It is sent as header and data through SendFile, with
// no Write. A writing reply that still expects 4096 bytes fails at once instead of reading
// another.
TEST_F(TransferProtocolTest, TemplateFileThatStillExpectsBytesFails)
{
    HeaderSpec h;
    path = WriteFile("t.tq3", Tq3File(h));
    records = {StoredHeader(h)};
    status.fileReplies = {{-1, FileStatusReply(4096)}, {-1, FileStatusReply(0)}};
    CaptureConsole();
    EXPECT_EQ(Transfer(0, 0, true), 304);
    EXPECT_EQ(Console(), "Transferring t.tq3\nWaiting for writing completion t.tq3\n");
    EXPECT_TRUE(Logged(
        "*ERR - ReadFileStatusInfo data is invalid when writing. HeadMark(129),Size(32),StatusType(1),DivByte(4096)"));
    // Only one reply is read, with the 120000 ms writing timeout; the scripted second reply is
    // left unused.
    EXPECT_EQ(status.fileReplyTimeouts, (std::vector<uint64_t>{120000})); // no receiving reply, no further one
    EXPECT_EQ(firmwarePort.sentHeader, ToBytes(Header(h)));
    EXPECT_EQ(firmwarePort.sentData, ToBytes(RecordData(h)));
    EXPECT_TRUE(firmwarePort.writes.empty());
}

TEST_F(TransferProtocolTest, TemplateFileWhoseReplyHasAnErrorIsLoggedAsSuch)
{
    HeaderSpec h;
    path = WriteFile("t.tq3", Tq3File(h));
    records = {StoredHeader(h)};
    // The reply has error bytes and also still expects 4096 bytes; the error check wins, so only
    // the "has error" line is logged.
    status.fileReplies = {{-1, FileStatusReply(4096).Errors(0, 5)}};
    EXPECT_EQ(Transfer(0, 0, true), 304);
    EXPECT_TRUE(Logged("*ERR - ReadFileStatusInfo data has error when writing. Error1(0),Error2(5)"));
    EXPECT_EQ(Log().find("data is invalid when writing"), std::string::npos);
}

// With the record stored and the reply expecting 0 bytes, the file is verified. The only Write is
// leaving raster mode, because the data itself went through SendFile.
TEST_F(TransferProtocolTest, TemplateFileWrittenCompletelyIsVerified)
{
    HeaderSpec h;
    path = WriteFile("t.tq3", Tq3File(h));
    records = {StoredHeader(h)};
    status.stored.push_back(StoredHeader(h));
    status.fileReplies = {{-1, FileStatusReply(0)}};
    EXPECT_EQ(Transfer(0, 0, true), -1);
    EXPECT_FALSE(wire.Has("status.ReadFileStatusInfoDefault"));
    EXPECT_EQ(firmwarePort.writes, (std::vector<Bytes>{kLeaveRasterMode}));
}

// Each case gets its own clock, wire and fakes, so sleeps and events do not mix between cases. A
// network node name never reads file-status replies. A restart record (type 0x0600) adds a 45000
// ms wait before the 3000 ms one.
TEST_F(TransferProtocolTest, NetworkPrinterWaits)
{
    const struct {
        const char* name;
        int restart;
        int reconnect;
        std::vector<uint32_t> sleeps;
        bool leavesRasterMode;
        const char* console;
    } cases[] = {
        {"no restart records", 0, 0, {3000}, true, "Transferring pkg.rpk\nVerifying pkg.rpk\n"},
        {"restart, no reconnect",
         1,
         0,
         {45000, 3000},
         true,
         "Transferring pkg.rpk\nWaiting for Connection\nVerifying pkg.rpk\n"},
        // The first status query after the restart goes unanswered.
        {"restart and reconnect",
         1,
         1,
         {45000, 3000},
         false,
         "Transferring pkg.rpk\nWaiting for Connection\nReconnecting\nVerifying pkg.rpk\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::FakeClock own;
        platform::ScopedClockOverride use(own);
        Wire w;
        FakePort data(&w, "data", true);
        FakePort firmware(&w, "port", true);
        FakeStatus s(&w, &own);
        FakeVireon v(&w);
        CPrinterOperations o;
        o.SetPortInstances(&data, &firmware, &s, &v, &console);
        s.answers["QueryNodeName"] = {-1, "TVW0001"};
        // The first block read fails with 300: the status query after the restart that goes
        // unanswered.
        s.blockReadResults = {300};
        UsePackage(c.restart != 0 ? 0x0600 : 0x0100);
        // UsePackage filled the fixture's stored list; it is copied into this case's status fake.
        s.stored = status.stored;

        CaptureConsole();
        EXPECT_EQ(o.SendFirmDataAndVerifyResult(path, c.restart, c.reconnect, &records, false), -1);
        EXPECT_EQ(Console(), c.console);
        EXPECT_EQ(own.Sleeps(), c.sleeps);
        EXPECT_FALSE(w.Any("status.ReadFileStatusInfo"));
        ASSERT_FALSE(firmware.writes.empty());
        EXPECT_EQ(firmware.writes[0], ToBytes(packageBytes));
        // With reconnect the printer comes back on its own connection, so no leave-raster-mode
        // command is written.
        EXPECT_EQ(firmware.writes.size(), c.leavesRasterMode ? 2u : 1u);
        if (c.leavesRasterMode) {
            EXPECT_EQ(firmware.writes[1], kLeaveRasterMode);
        }
        EXPECT_TRUE(InOrder(w.events, {"status.QueryHrPrinterStatus", "status.QueryTrStatus"}));
    }
    // The log belongs to the program folder, so it holds lines from all three cases even though
    // each used its own fakes.
    EXPECT_TRUE(Logged("Start to Wait. LAN_TIMEOUT_FOR_TRY_RECONNECTING"));
}

// Every block read fails, so the status is queried 20 times and the transfer gives up. A network
// name waits 45000 ms first and returns 306; "USB" waits 5000 ms and returns 305. Only the package
// is ever written.
TEST_F(TransferProtocolTest, PrinterThatNeverComesBackFromItsRestart)
{
    const struct {
        const char* nodeName;
        ResultCode expected;
        std::vector<uint32_t> firstSleeps;
    } cases[] = {
        {"TVN0001", 306, {45000, 3000}},
        {"USB", 305, {5000, 3000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nodeName);
        platform::FakeClock own;
        platform::ScopedClockOverride use(own);
        Wire w;
        FakePort firmware(&w, "port");
        FakeStatus s(&w, &own);
        CPrinterOperations o;
        o.SetPortInstances(&dataPort, &firmware, &s, &vireon, &console);
        s.answers["QueryNodeName"] = {-1, c.nodeName};
        s.fileReplies = {{-1, FileStatusReply(0)}, {-1, FileStatusReply(0)}};
        // One hundred failures are more than the 20 queries can use, so no query ever succeeds.
        s.blockReadResults.assign(100, 300);
        UsePackage(0x0600);

        EXPECT_EQ(o.SendFirmDataAndVerifyResult(path, 1, 1, &records, false), c.expected);
        const std::vector<uint32_t> sleeps = own.Sleeps();
        ASSERT_GE(sleeps.size(), 2u);
        EXPECT_EQ(std::vector<uint32_t>(sleeps.begin(), sleeps.begin() + 2), c.firstSleeps);
        EXPECT_EQ(w.Count("status.QueryStatus"), 20);
        EXPECT_FALSE(w.Has("status.QueryTrStatus"));
        EXPECT_EQ(firmware.writes.size(), 1u);
    }
    EXPECT_TRUE(Logged("Start to Wait. USB_TIMEOUT_FOR_TRY_RECONNECTING"));
    EXPECT_TRUE(Logged("*ERR - Device didn't response within timeout."));
}

// Each poll runs 20 times and then ends with "Not responded." and its code. A network printer
// answering HR status (busy with 4, or unreadable with 300) returns 0 without asking TR status. An
// idle network printer or a USB one falls to TR status and returns the 300 of its failed reads.
// The headers are never queried.
TEST_F(TransferProtocolTest, StatusPollingThatNeverSucceeds)
{
    using HrReply = std::pair<int32_t, int>;
    using Reply = testsupport::StatusReplyScript;
    const struct {
        const char* name;
        const char* nodeName;
        std::vector<HrReply> hr;
        std::vector<Reply> tr;
        ResultCode expected;
        bool asksTrStatus;
    } cases[] = {
        {"network printer printing", "TVW0001", std::vector<HrReply>(30, {-1, 4}), {}, 0, false},
        {"network printer unreadable", "TVW0001", std::vector<HrReply>(30, {300, 0}), {}, 0, false},
        {"network printer idle, no status block", "TVW0001", {}, std::vector<Reply>(30, {300, {}}), 300, true},
        {"usb printer silent", "USB", {}, std::vector<Reply>(30, {300, {}}), 300, true},
    };
    UsePackage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        wire.events.clear();
        status.answers["QueryNodeName"] = {-1, c.nodeName};
        status.hrReplies.assign(c.hr.begin(), c.hr.end());
        status.trReplies.assign(c.tr.begin(), c.tr.end());
        ReceivedAndWritten();
        EXPECT_EQ(Transfer(0, 0), c.expected);
        EXPECT_TRUE(Logged("Not responded. (" + std::to_string(c.expected) + ")"));
        EXPECT_EQ(wire.Count(c.asksTrStatus ? "status.QueryTrStatus" : "status.QueryHrPrinterStatus"), 20);
        EXPECT_EQ(wire.Has("status.QueryTrStatus"), c.asksTrStatus);
        EXPECT_FALSE(wire.Has("status.QueryTq3Headers"));
    }
}

// Byte 6 of the live status block decides the case. With a restart record, 0 skips verification
// and returns -1 after "Not responded. (-1)". With 1, verification runs and returns 304, since the
// record is not stored. Without a restart record, verification always runs.
TEST_F(TransferProtocolTest, ByteSixDecidesWhetherRestartRecordsAreVerified)
{
    const struct {
        int restart;
        uint8_t byte6;
        ResultCode expected;
        bool verified;
    } cases[] = {
        {1, 0, -1, false},
        {1, 1, 304, true},
        {0, 0, 304, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.restart) + "/" + std::to_string(c.byte6));
        ClearLog();
        wire.events.clear();
        UsePackage(c.restart != 0 ? 0x0600 : 0x0100);
        status.stored = FactoryHeaders(); // the record is not among them
        status.answers["QueryNodeName"] = {-1, "TVW0001"};
        status.live.bytes[6] = c.byte6;
        CaptureConsole();
        EXPECT_EQ(Transfer(c.restart, 0), c.expected);
        EXPECT_EQ(Console().find("Verifying pkg.rpk") != std::string::npos, c.verified);
        EXPECT_EQ(wire.Has("status.QueryTq3Headers"), c.verified);
        if (!c.verified) {
            EXPECT_TRUE(Logged("Not responded. (-1)"));
        }
    }
}

// With the client's HTTP transfer on, both the package and the leave-raster-mode command go
// through its sends and nothing touches the ports. pathKind and headKind are checked as the values
// the sends record.
TEST_F(TransferProtocolTest, HttpsTargetGetsThePackageAndTheCommandThroughTheClient)
{
    UsePackage();
    status.answers["QueryNodeName"] = {-1, "TVW0001"};
    vireon.httpTransfer = true;
    EXPECT_EQ(Transfer(0, 0), -1);
    ASSERT_EQ(vireon.sends.size(), 2u);
    EXPECT_EQ(vireon.sends[0].pathKind, 0);
    EXPECT_EQ(vireon.sends[0].headKind, 1);
    EXPECT_EQ(vireon.sends[0].data, ToBytes(packageBytes));
    EXPECT_EQ(vireon.sends[1].data, kLeaveRasterMode);
    EXPECT_FALSE(wire.Any("port."));
}

TEST_F(TransferProtocolTest, RefusedBeforeAnythingIsSent)
{
    UsePackage();
    CaptureConsole();
    // An empty path or a null header list returns 0 before any query.
    EXPECT_EQ(ops.SendFirmDataAndVerifyResult("", 0, 0, &records, false), 0);
    EXPECT_EQ(ops.SendFirmDataAndVerifyResult(path, 0, 0, nullptr, false), 0);
    EXPECT_TRUE(Logged("*ERR - The TQ3 header pointer is not initialized or the file path is empty."));

    // A failed node-name query returns its code, 300, which the log shows in hex as 12c; nothing
    // is printed or sent.
    status.answers["QueryNodeName"].result = 300;
    EXPECT_EQ(Transfer(0, 0), 300);
    EXPECT_TRUE(Logged("*ERR - Failed to GetCurrentConnection. 12c"));
    EXPECT_EQ(Console(), "");
    EXPECT_FALSE(wire.Any("port."));
    // status.clears is never reset in this test, so the 4 counts every call made above, not only
    // the failing one.
    EXPECT_EQ(status.clears, 4); // the connection query drops it once more itself

    status.answers["QueryNodeName"].result = -1;
    // A missing file returns 108 after the connection query, before any port write or file-status
    // read.
    EXPECT_EQ(ops.SendFirmDataAndVerifyResult(FilesFolder() + "gone.rpk", 0, 0, &records, false), 108);
    EXPECT_FALSE(wire.Any("port."));
    EXPECT_FALSE(wire.Any("status.ReadFileStatusInfo"));
}

} // namespace
