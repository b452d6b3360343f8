// The device-management status: only for a target given by address, the six values
// asked in their order, the text the console shows, and each failure's own text.
//
// The queries that hand back one answer of the status object, the device code made
// from the stored template headers, and the model-name check of a package.
//
// The two queries that send printer commands themselves: the restart with its wait
// for the printer to come back, and the memory query inside raster mode. The
// printer model goes off the line when it gets the restart command.
//
// Reading what the printer has sent: print queues only, the device check after the
// read, and a count that never claims more than the caller's buffer holds.
//
// What the query rows print, from the operations' answers through the same text
// builders main uses: the storage lines and the buffer dump.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QueriesFixture.h"
#include "answers/CommandOutput.h"

namespace queries_test {
namespace {

// Fixture that points the operations at an address target and gives every device-management query
// a successful answer, so each test changes only the answers it is about.
class MdmStatusTest : public QueriesTest {
protected:
    void SetUp() override
    {
        QueriesTest::SetUp();
        UseAddressTarget();
        // Each answer is a result code and a text; -1 is the success code throughout these tests,
        // and any other code, 0 included, counts as a failure.
        status.answers["QueryMDMDirectMode"] = {-1, "1"};
        status.answers["QueryMDMServerName"] = {-1, "mdm.example.test"};
        status.answers["QueryMDMServerPort"] = {-1, "8443"};
        status.answers["QuerySntpServerState"] = {-1, "1"};
        // A 32-character flag string with '1' at indexes 14 and 15 and '0' elsewhere; with it the
        // last line reads "State : Running".
        status.answers["QueryMDMModeState"] = {-1, std::string(14, '0') + "11" + std::string(16, '0')};
        status.answers["QueryMDMCommunicationState"] = {-1, "-85"};
    }

    // The device-management queries made, in order.
    std::vector<std::string> MdmCalls() const
    {
        std::vector<std::string> out;
        // Keeps the device-management queries and the SNTP one in call order, so the device check
        // and other status calls do not disturb the comparison.
        for (const std::string& c : status.calls)
            if (c.find("MDM") != std::string::npos || c == "QuerySntpServerState") out.push_back(c);
        return out;
    }
};

TEST_F(MdmStatusTest, PrintQueueTargetIsRefusedBeforeAnyDeviceManagementValue)
{
    // Swaps the address target from SetUp for a print-queue data port; Connect must run again so
    // the operations use the new port.
    dataPort = MakeDataPort(false);
    Connect();
    std::string text = "old";
    // The refusal comes before any status query: the caller's "old" text is emptied and the status
    // cache is dropped exactly once.
    EXPECT_EQ(ops.GetMDMStatus(&text), 107);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(status.calls.empty()); // not even the device check
    EXPECT_EQ(status.clears, 1);
    EXPECT_TRUE(Logged("*ERR - Get Mdm status not support USB."));
    EXPECT_TRUE(Logged("Exit - GetMDMStatus (lResult=107)"));
}

TEST_F(MdmStatusTest, DirectModeOffAnswersWithoutFurtherQueries)
{
    // Only exactly "0" turns direct mode off; the call then succeeds with that single line, asks
    // nothing more and keeps the cache.
    status.answers["QueryMDMDirectMode"] = {-1, "0"};
    std::string text;
    EXPECT_EQ(ops.GetMDMStatus(&text), -1);
    EXPECT_EQ(text, "Direct Mode : OFF");
    EXPECT_EQ(MdmCalls(), std::vector<std::string>{"QueryMDMDirectMode"});
    EXPECT_TRUE(Logged("No Error. Direct Mode is not activated."));
    EXPECT_EQ(status.clears, 0);
}

TEST_F(MdmStatusTest, DirectModeOnGivesTheFourLinesAfterAskingEveryValueInOrder)
{
    std::string text = "stale";
    EXPECT_EQ(ops.GetMDMStatus(&text), -1);
    EXPECT_EQ(text,
              "Direct Mode : ON\n"
              "Server : mdm.example.test\n"
              "SNTP : Synchronized\n"
              "State : Running\n");
    // All six values are asked even though the port and the communication code do not appear in
    // the text for a running printer.
    EXPECT_EQ(MdmCalls(),
              (std::vector<std::string>{"QueryMDMDirectMode", "QueryMDMServerName", "QueryMDMServerPort",
                                        "QuerySntpServerState", "QueryMDMModeState", "QueryMDMCommunicationState"}));
    // The device check came first, and the cache stays after success.
    EXPECT_EQ(status.calls.front(), "QueryStatus");
    EXPECT_EQ(status.clears, 0);
    EXPECT_TRUE(Logged("Start - GetMDMStatus"));
    EXPECT_TRUE(Logged("Exit - GetMDMStatus (lResult=-1)"));
}

TEST_F(MdmStatusTest, StateLineShowsTheCommunicationCodeWhileNotRunning)
{
    // Each row changes the direct mode, SNTP, flag and communication answers; the server line
    // comes from SetUp and the port answer is asked but never shown.
    const struct {
        std::string direct; // a direct mode other than exactly "0" counts as on
        std::string sntp;
        std::string flags;
        std::string communication;
        std::string lastLines;
    } cases[] = {
        {"1", "0", std::string(32, '0'), "-79", "SNTP : Not yet\nState : Non-activated(-100)\n"},
        {"1", "7", std::string(15, '0') + "1" + std::string(16, '0'), "-80",
         "SNTP : Not yet\nState : Check connection(-80)\n"},
        {"2", "2", std::string(14, '0') + "10" + std::string(16, '1'), "0",
         "SNTP : Synchronizing\nState : During setup(0)\n"},
        {"00", "3", std::string(13, '0') + "100" + std::string(16, '0'), "5", "SNTP : Sync failed\nState : Sleep\n"},
        {"1", "4", std::string(31, '1'), "-85", "SNTP : Not yet\nState : Term\n"},
        {"1", "4", std::string(33, '0'), "-85", "SNTP : Not yet\nState : Term\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        status.answers["QueryMDMDirectMode"] = {-1, c.direct};
        // SNTP "1" reads Synchronized, "2" Synchronizing, "3" Sync failed, and "0", "4" and "7"
        // all read Not yet.
        status.answers["QuerySntpServerState"] = {-1, c.sntp};
        // All-zero flags give Non-activated(-100) whatever the communication code; a '1' only at
        // index 15 gives Check connection with the communication code; '1' at 14 and '0' at 15
        // gives During setup with that code; '1' at 13 gives Sleep; a string of 31 or 33
        // characters gives Term.
        status.answers["QueryMDMModeState"] = {-1, c.flags};
        status.answers["QueryMDMCommunicationState"] = {-1, c.communication};
        std::string text;
        EXPECT_EQ(ops.GetMDMStatus(&text), -1);
        EXPECT_EQ(text, "Direct Mode : ON\nServer : mdm.example.test\n" + c.lastLines);
    }
}

TEST_F(MdmStatusTest, EachFailingValueEndsWithItsCodeAndOwnText)
{
    // Each row fails one query, in the order they are asked, and gives the text and code
    // GetMDMStatus must return.
    const struct {
        const char* query;
        int32_t code;
        const char* text;
        const char* logLine; // only the first three calls have one
        size_t callsMade;
    } cases[] = {
        {"QueryMDMDirectMode", 300, "Failed to get DirectMode. Error code is 300.",
         "*ERR - Failed to QueryMDMDirectMode. 12c", 1},
        {"QueryMDMServerName", 305, "Failed to get server address. Error code is 305.",
         "*ERR - Failed to QueryMDMServerName. 131", 2},
        // The port is never shown, yet a printer that cannot tell it fails.
        {"QueryMDMServerPort", 307, "Failed to get server port number. Error code is 307.",
         "*ERR - Failed to QueryMDMServerPort. 133", 3},
        {"QuerySntpServerState", 300, "Failed to get SNTP server state. Error code is 300.", nullptr, 4},
        {"QueryMDMModeState", 0, "Failed to get MDM mode state. Error code is 0.", nullptr, 5},
        {"QueryMDMCommunicationState", 305, "Failed to get MDM communication state. Error code is 305.", nullptr, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // The answer is saved and restored at the end of the loop, so only this row's query fails
        // and every earlier one succeeds; callsMade is therefore the failing query's position, 1
        // to 6.
        const testsupport::TextAnswer kept = status.answers[c.query];
        // The mode-state row answers 0, which is still a failure and is returned as it is.
        status.answers[c.query] = {c.code, ""};
        const int clearsBefore = status.clears;
        // Emptying the call list makes MdmCalls count only this run's queries.
        status.calls.clear();
        std::string text;
        EXPECT_EQ(ops.GetMDMStatus(&text), c.code);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(MdmCalls().size(), c.callsMade);
        // Comparing with the count before this run keeps the rows independent of each other's
        // cache drops.
        EXPECT_GT(status.clears, clearsBefore);
        if (c.logLine != nullptr) {
            // The log shows the code in hexadecimal: 300 is 12c, 305 is 131 and 307 is 133.
            EXPECT_TRUE(Logged(c.logLine));
        }
        status.answers[c.query] = kept;
    }
}

TEST_F(MdmStatusTest, ModelWithoutDeviceManagementIsRefusedByTheDeviceCheck)
{
    // These codes refuse another operation, so this first run goes through and makes all six
    // queries.
    status.SetCodes('5', 'E'); // refuses "GetCountryCode" only
    std::string text;
    EXPECT_EQ(ops.GetMDMStatus(&text), -1);
    status.SetCodes('D', '4'); // refuses "GetMDMStatus"
    // Dropping the cache makes the next device check read the new series and model codes.
    status.cacheValid = false;
    // Refused with 117 before any device-management query: the count stays at the first run's six
    // and the text is emptied.
    EXPECT_EQ(ops.GetMDMStatus(&text), 117);
    EXPECT_EQ(MdmCalls().size(), 6u); // only the first run asked
    EXPECT_EQ(text, "");
}

} // namespace
} // namespace queries_test

namespace queries_test {
namespace {

using TextQueriesTest = QueriesTest;

// One row per single-answer text query: the operation's log name, the status query it must call, a
// wrapper that calls it, and a series/model pair whose support rules refuse just that operation.
struct TextQuery {
    const char* operation;
    const char* query; // the status object's query behind it
    std::function<ResultCode(CPrinterOperations&, std::string*)> call;
    // A printer whose support rules refuse just this operation.
    char refusingSeries;
    char refusingModel;
};

// The first two rows have 0 for the refusing pair; the refusal check below skips them.
const TextQuery kTextQueries[] = {
    {"GetDeviceName", "QueryDeviceName", [](CPrinterOperations& o, std::string* s) { return o.GetDeviceName(s); }, 0,
     0},
    {"GetFirmwareVersion", "QueryFirmwareVersion",
     [](CPrinterOperations& o, std::string* s) { return o.GetFirmwareVersion(s); }, 0, 0},
    {"GetCountryCode", "QueryCountryCode", [](CPrinterOperations& o, std::string* s) { return o.GetCountryCode(s); },
     '5', 'E'},
    {"GetTotalPageCount", "QueryTotalPageCount",
     [](CPrinterOperations& o, std::string* s) { return o.GetTotalPageCount(s); }, '7', 'D'},
};

TEST_F(TextQueriesTest, MissingStringIsRefusedWithoutAskingThePrinter)
{
    for (const TextQuery& q : kTextQueries) {
        SCOPED_TRACE(q.operation);
        status.calls.clear();
        // A null output gives 0 before even the device check, so no status call is recorded.
        EXPECT_EQ(q.call(ops, nullptr), 0);
        EXPECT_TRUE(status.calls.empty());
        EXPECT_TRUE(Logged("*ERR - The pointer is not initialized."));
        EXPECT_TRUE(Logged(std::string("Start - ") + q.operation));
        EXPECT_TRUE(Logged(std::string("Exit - ") + q.operation + " (lResult=0)"));
    }
}

TEST_F(TextQueriesTest, AnswerReplacesTheCallersTextAfterTheDeviceCheck)
{
    for (const TextQuery& q : kTextQueries) {
        SCOPED_TRACE(q.operation);
        status.calls.clear();
        // Each operation gets its own answer text, so a wrong query would show up in the result.
        status.answers[q.query] = {-1, "answer of " + std::string(q.query)};
        std::string text = "left over"; // the fake appends, as the SNMP firmware query does
        EXPECT_EQ(q.call(ops, &text), -1);
        EXPECT_EQ(text, "answer of " + std::string(q.query));
        // The device check reads the status and then the series and model codes; only after it is
        // the one query made.
        EXPECT_EQ(status.calls, (std::vector<std::string>{"QueryStatus", "QuerySeriesAndModelCode", q.query}));
        EXPECT_EQ(status.clears, 0);
        EXPECT_TRUE(Logged(std::string("Exit - ") + q.operation + " (lResult=-1)"));
    }
}

TEST_F(TextQueriesTest, FailuresPassTheCodeOnAndDropTheCache)
{
    for (const TextQuery& q : kTextQueries) {
        SCOPED_TRACE(q.operation);
        status.answers[q.query] = {305, ""};
        // A filled cache lets the test see that the failure drops it.
        status.FillCache();
        status.clears = 0;
        std::string text = "left over";
        EXPECT_EQ(q.call(ops, &text), 305);
        EXPECT_FALSE(status.cacheValid);
        EXPECT_EQ(status.clears, 1);

        // A busy printer: 0 without the query being made.
        status.calls.clear();
        status.state = 0x3001;
        EXPECT_EQ(q.call(ops, &text), 0);
        EXPECT_EQ(status.Count(q.query), 0);
        // Clearing the busy state and the cache makes the next call start from a fresh device
        // check.
        status.state = 0;
        status.cacheValid = false;

        // Each operation gives its own name to the support rules.
        if (q.refusingSeries != 0) {
            status.SetCodes(q.refusingSeries, q.refusingModel);
            status.calls.clear();
            // The refused call returns 117 before its query; the codes are then set to '7','E' and
            // the cache dropped so the next row's calls get past the device check.
            EXPECT_EQ(q.call(ops, &text), 117);
            EXPECT_EQ(status.Count(q.query), 0);
            status.SetCodes('7', 'E');
            status.cacheValid = false;
        }
    }
}

// A firmware query answering 110 is turned into 300; any other failure code is returned and logged
// unchanged, in decimal.
TEST_F(TextQueriesTest, FirmwareQueryAnswering110IsReportedAs300)
{
    const struct {
        int32_t answered;
        int32_t reported;
        const char* logLine;
    } cases[] = {
        {110, 300, "*ERR - Failed to get firmware info. 300"},
        {105, 105, "*ERR - Failed to get firmware info. 105"},
    };
    for (const auto& c : cases) {
        status.answers["QueryFirmwareVersion"] = {c.answered, ""};
        std::string text;
        EXPECT_EQ(ops.GetFirmwareVersion(&text), c.reported);
        EXPECT_TRUE(Logged(c.logLine));
    }
}

TEST_F(TextQueriesTest, MediaIsLookedAtOnlyAfterTheReadinessChecks)
{
    // GetMedia checks readiness before its pointer, so 105 comes back even with null, while the
    // text queries check the pointer first and return 0.
    status.ready = 105; // the unsupported status object
    EXPECT_EQ(ops.GetMedia(nullptr), 105);
    EXPECT_EQ(ops.GetDeviceName(nullptr), 0); // the text queries look first

    status.ready = -1;
    // Once ready, a null MediaInfo gives 0 without any status call.
    EXPECT_EQ(ops.GetMedia(nullptr), 0);
    EXPECT_TRUE(status.calls.empty());
    EXPECT_TRUE(Logged("*ERR - The pointer is not initialized."));
    EXPECT_TRUE(Logged("Exit - GetMedia (lResult=0)"));

    status.media.name = "62mm";
    status.media.width = 62;
    status.media.length = 100;
    status.media.mediaType = 0x0A;
    MediaInfo media;
    EXPECT_EQ(ops.GetMedia(&media), -1);
    EXPECT_EQ(media.name, "62mm");
    EXPECT_EQ(media.width, 62);
    EXPECT_EQ(media.length, 100);
    EXPECT_EQ(media.mediaType, 0x0A);
    EXPECT_EQ(status.calls, (std::vector<std::string>{"QueryStatus", "QuerySeriesAndModelCode", "QueryMediaInfo"}));
    EXPECT_TRUE(Logged("Start - GetMedia"));
    EXPECT_TRUE(Logged("Exit - GetMedia (lResult=-1)"));

    // A failing media query returns its code and drops the cache.
    status.mediaResult = 300;
    EXPECT_EQ(ops.GetMedia(&media), 300);
    EXPECT_FALSE(status.cacheValid);
}

// Builds a stored header with only series and model set; every other field keeps its default.
Tq3HeaderInfo Stored(char series, char model)
{
    Tq3HeaderInfo h;
    h.series = series;
    h.model = model;
    return h;
}

TEST_F(TextQueriesTest, DeviceCodeIsModelThenSeriesOfTheSecondStoredHeader)
{
    // The code is the model byte then the series byte of the header at index 1, each in lower-case
    // hex with no leading zero: 'E' is 0x45 and '7' is 0x37, giving "4537"; series 0x07 gives "7",
    // so "457"; model 'J' (0x4A) and series 0xAB give "4aab".
    const struct {
        const char* name;
        std::vector<Tq3HeaderInfo> headers;
        int32_t queryResult;
        ResultCode result;
        const char* code;
    } cases[] = {
        {"three headers", {Stored('1', '1'), Stored('7', 'E'), Stored('2', '2')}, -1, -1, "4537"},
        {"a code byte below 0x10", {Stored(0, 0), Stored(0x07, 0x45), Stored(0, 0)}, -1, -1, "457"},
        {"letters in lower case", {Stored(0, 0), Stored('\xAB', 'J'), Stored(0, 0), Stored(0, 0)}, -1, -1, "4aab"},
        {"two headers", {Stored('7', 'E'), Stored('7', 'E')}, -1, 304, ""},
        {"none", {}, -1, 304, ""},
        {"query fails", {}, 105, 105, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        status.stored = c.headers;
        // With fewer than three headers the code is 304 and the output emptied; a failing header
        // query passes its own code on.
        status.headersResult = c.queryResult;
        status.clears = 0;
        std::string code = "old";
        EXPECT_EQ(ops.GetDeviceCode(&code), c.result);
        EXPECT_EQ(code, c.code);
        // The cache is kept only on success and dropped once on every failure.
        EXPECT_EQ(status.clears, c.result == -1 ? 0 : 1);
        status.cacheValid = false;
    }
    // The start line uses "pDeviceCode" while the exit line uses "GetDeviceCode".
    EXPECT_TRUE(Logged("Start - pDeviceCode"));
    EXPECT_TRUE(Logged("*ERR - tq3 header list size < 3."));
    EXPECT_TRUE(Logged("Exit - GetDeviceCode (lResult=304)"));
    // A null output gives 0.
    EXPECT_EQ(ops.GetDeviceCode(nullptr), 0);
}

TEST_F(TextQueriesTest, PackageModelNameMatchesTheCodeOrTheNameAfterTheMaker)
{
    // The package name is first compared with the device code ignoring case ("4A37" matches
    // "4a37"), and on a match the name is never asked. Otherwise the name is asked, and the
    // package name must equal, case and all, the text after the name's first blank, or the whole
    // name when it has none; a mismatch gives 111.
    const struct {
        const char* packageName;
        char series;
        char model;
        const char* deviceName;
        ResultCode result;
        bool nameAsked;
    } cases[] = {
        {"4537", '7', 'E', "Tarvell HX-5170K", -1, false},
        {"4A37", '7', 'J', "Tarvell HX-5190KL", -1, false}, // the code is compared in lower case
        {"HX-5170K", '7', 'E', "Tarvell HX-5170K", -1, true},
        {"HX-5170K", '7', 'E', "HX-5170K", -1, true},          // no blank: the whole name
        {"hx-5170k", '7', 'E', "Tarvell HX-5170K", 111, true}, // the name is compared as it is
        {"Tarvell HX-5170K", '7', 'E', "Tarvell HX-5170K", 111, true},
        {"HX-5170K", '7', 'E', "Tarvell Label HX-5170K", 111, true}, // all after the first blank
        {"WN-614", '7', 'E', "Tarvell HX-5170K", 111, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packageName);
        // Three headers with the row's codes at index 1, so the device code is built from them.
        status.stored = {Stored(0, 0), Stored(c.series, c.model), Stored(0, 0)};
        status.answers["QueryDeviceName"] = {-1, c.deviceName};
        status.calls.clear();
        status.clears = 0;
        EXPECT_EQ(ops.VerifyDeviceCodeOrName(c.packageName), c.result);
        EXPECT_EQ(status.Count("QueryDeviceName") == 1, c.nameAsked);
        EXPECT_EQ(status.clears > 0, c.result != -1);
        status.cacheValid = false;
    }
    EXPECT_TRUE(Logged("Start - VerifyDeviceCodeOrName."));
    EXPECT_TRUE(Logged("*ERR - The device name or code was not match."));
    // The mismatch log lists the package name, the name after its first blank and the device code.
    EXPECT_TRUE(Logged("       RpkDev = WN-614"));
    EXPECT_TRUE(Logged("       DevName = HX-5170K"));
    EXPECT_TRUE(Logged("       DevCode = 4537"));
    EXPECT_TRUE(Logged("Exit - VerifyDeviceCodeOrName.(lResult = 111)"));
}

TEST_F(TextQueriesTest, ModelNameCheckStopsAtAFailingQuery)
{
    // With only two headers GetDeviceCode fails with 304; the check returns that code without
    // asking the name.
    status.stored = {Stored(0, 0), Stored('7', 'E')}; // too few
    status.answers["QueryDeviceName"] = {-1, "Tarvell HX-5170K"};
    EXPECT_EQ(ops.VerifyDeviceCodeOrName("HX-5170K"), 304);
    EXPECT_EQ(status.Count("QueryDeviceName"), 0);
    EXPECT_TRUE(Logged("*ERR - Failed to GetDeviceCode."));

    status.stored = {Stored(0, 0), Stored('7', 'E'), Stored(0, 0)};
    // A name query failing with 0 ends the check with 0.
    status.answers["QueryDeviceName"] = {0, ""};
    EXPECT_EQ(ops.VerifyDeviceCodeOrName("HX-5170K"), 0);
    EXPECT_TRUE(Logged("*ERR - Failed to GetDeviceName."));
    EXPECT_TRUE(Logged("Exit - VerifyDeviceCodeOrName.(lResult = 0)"));
}

} // namespace
} // namespace queries_test

namespace queries_test {
namespace {

using Bytes = std::vector<uint8_t>;

// Exact bytes each channel must receive; the restart and memory blocks share their first four
// bytes.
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

    // Keeps the blocks that arrived on one channel, in arrival order, so tests can tell the port
    // from the HTTPS client.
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
        // A fresh device check before the command; blockReads then counts it and every status read
        // that follows.
        status.cacheValid = false;
        status.blockReads = 0;
        // Each status read advances the test clock by this much, on top of the sleeps.
        readCostMs = c.readCostMs;
        const uint64_t sleptBefore = clock.TotalSleptMs();

        EXPECT_EQ(ops.Restart(), c.result);
        EXPECT_EQ(ReceivedOn("port"), std::vector<Bytes>{kRestartBlock});
        EXPECT_EQ(status.blockReads, 1 + c.readsAfterCommand); // 1: the check before the command
        EXPECT_EQ(clock.TotalSleptMs() - sleptBefore, c.sleptMs);
        // The timeout line is logged only when the wait ends with 300.
        EXPECT_EQ(Logged("*ERR - Timeout to check device status."), c.result == 300);
        EXPECT_EQ(Logged("Exit - Restart (lResult=" + std::to_string(c.result) + ")"), true);
    }
    EXPECT_TRUE(Logged("Start - Restart"));
}

TEST_F(RestartTest, FirstCheckComesRightAfterTheFifteenSecondPause)
{
    printer.restartTakesMs = 0; // back at once
    EXPECT_EQ(ops.Restart(), -1);
    // Exactly one sleep: the first check succeeds, so no one-second pause follows it.
    EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>{15000});
    // One read for the device check and one for the first check after the pause.
    EXPECT_EQ(status.blockReads, 2);
}

TEST_F(RestartTest, GoesThroughTheHttpsClientWhenThePrinterWantsIt)
{
    UseHttpsRoad();
    printer.restartTakesMs = 16000;
    EXPECT_EQ(ops.Restart(), -1);
    EXPECT_EQ(ReceivedOn("https"), std::vector<Bytes>{kRestartBlock});
    EXPECT_TRUE(ReceivedOn("port").empty());
    // The restart goes out as exactly one HTTPS send with these path and head kinds.
    ASSERT_EQ(vireon.sends.size(), 1u);
    EXPECT_EQ(vireon.sends[0].pathKind, 0);
    EXPECT_EQ(vireon.sends[0].headKind, 1);
}

TEST_F(RestartTest, RefusalsAndFailedSendsEndWithoutWaiting)
{
    // Each row stops Restart before the printer gets anything: a busy state gives 0, a missing
    // password on the HTTPS road 308, and a port write answering 301 or an HTTPS send answering
    // 309 pass that code on. No row waits, and each drops the cache.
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
        // Ports, status, HTTPS client and printer are rebuilt for each row, so one row's write
        // results or HTTPS road do not carry into the next.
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
        // No time passed, so the pause before the checks never started.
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
        // A total query asks the status object for kind 1, the free-space query for kind 0.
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
        // The memory block goes first and the block leaving raster mode follows, on the same
        // channel.
        EXPECT_EQ(ReceivedOn("port"), (std::vector<Bytes>{kMemoryBlock, kLeaveRasterMode}));
        const std::vector<uint32_t> sleeps = clock.Sleeps();
        // Only this call's sleeps are compared: a single 100 ms pause.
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
    // The failing query still sends the block that leaves raster mode, and its 305 is what comes
    // back.
    status.memoryResult = 305;
    uint32_t bytes = 7;
    EXPECT_EQ(ops.GetMemory(&bytes, true), 305);
    EXPECT_EQ(ReceivedOn("port"), (std::vector<Bytes>{kMemoryBlock, kLeaveRasterMode}));
    EXPECT_EQ(status.clears, 1);
    EXPECT_TRUE(Logged("End - GetMemory (lResult = 305)"));

    // A query that worked, but the printer did not take the command that leaves
    // raster mode: that send's code.
    status.memoryResult = -1;
    // The first write, the memory block, succeeds with -1; the second answers 302.
    firmwarePort->writeResults = {-1, 302};
    EXPECT_EQ(ops.GetMemory(&bytes, true), 302);
}

TEST_F(MemoryTest, CommandsTakeTheHttpsRoadTogether)
{
    UseHttpsRoad();
    uint32_t bytes = 0;
    EXPECT_EQ(ops.GetMemory(&bytes, false), -1);
    // Both blocks take the HTTPS road, and none goes to the port.
    EXPECT_EQ(ReceivedOn("https"), (std::vector<Bytes>{kMemoryBlock, kLeaveRasterMode}));
    EXPECT_TRUE(ReceivedOn("port").empty());
}

TEST_F(MemoryTest, NothingIsSentBeforeARefusal)
{
    // Every row is refused before any send or memory query: a null byte count gives 0, a refusing
    // model 117, HTTPS support failing to read 301, and no connection objects 200.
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
        // Reconnects so the next row has its port objects again after the last row cleared them.
        Connect();
    }
    EXPECT_TRUE(Logged("*ERR: Invalid arguments."));
}

} // namespace
} // namespace queries_test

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
    // The fourth byte is still 0, so only the three bytes read were written.
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), (std::vector<uint8_t>{0x1B, 0x40, 0x00, 0x00}));
    // The read comes first and the device check after it.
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
    // Ready 114 still reads and checks; 105 stops before both; a failing read returns its code and
    // skips the check; a busy state found after the read gives 0.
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
        // The cache survives only a fully successful call.
        EXPECT_EQ(status.clears > 0, c.result != -1);
        // What was read stays in the buffer, also when the check afterwards fails.
        if (c.read && c.readResult == -1) {
            EXPECT_EQ(buffer[1], 0xBB);
        }
    }
    // The read failure's 300 appears in the log in hexadecimal, as 12c.
    EXPECT_TRUE(Logged("*ERR - Failed to ReadBuffer. 12c"));
}

TEST_F(ReadBufferTest, CountComingBackNeverExceedsTheWantedNumber)
{
    status.bufferBytes = std::vector<uint8_t>(64, 0x11);
    status.reportedCount = 2000; // a status object that claims more than it was asked
    uint8_t buffer[16] = {};
    uint32_t count = sizeof buffer;
    EXPECT_EQ(ops.ReadBuffer(buffer, &count), -1);
    // The count is capped at the 16 the caller passed, not the 2000 reported.
    EXPECT_EQ(count, 16u);
}

TEST_F(ReadBufferTest, MissingBufferOrCountIsRefused)
{
    uint8_t buffer[4] = {};
    uint32_t count = sizeof buffer;
    // A null buffer or a null count each give 0 before any printer traffic.
    EXPECT_EQ(ops.ReadBuffer(nullptr, &count), 0);
    EXPECT_EQ(ops.ReadBuffer(buffer, nullptr), 0);
    EXPECT_FALSE(PrinterTouched());
    EXPECT_TRUE(Logged("*ERR: Invalid arguments."));
}

} // namespace
} // namespace queries_test

namespace queries_test {
namespace {

using RowTextTest = QueriesTest;

TEST_F(RowTextTest, StorageLinesShowKilobytesGrouped)
{
    status.memoryBytes = 4194304;
    uint32_t bytes = 0;
    ASSERT_EQ(ops.GetMemory(&bytes, true), -1);
    // 4194304 bytes are 4096 KB; the number with its "KB" is right-aligned in nine characters
    // after the 22-character label, so both lines are 31 characters long.
    EXPECT_EQ(FormatStorageText("All Storage Space     ", bytes), "All Storage Space       4,096KB");
    // 1535 / 1024 rounds down to 1.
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
    // Only the count bytes are listed, in lower-case hex with no leading zero, so 0x00 prints as
    // "0x0".
    EXPECT_EQ(FormatReadBufferText(buffer, count), "Read length: 3\nRead Content: 0x1b, 0x40, 0x0");
}

} // namespace
} // namespace queries_test
