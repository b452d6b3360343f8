// The device-management status: only for a target given by address, the six values
// asked in their order, the text the console shows, and each failure's own text.
#include <string>
#include <vector>

#include "QueriesFixture.h"

namespace queries_test {
namespace {

// Every test starts with an address target and a printer that answers all six device-management
// queries successfully.
class MdmStatusTest : public QueriesTest {
protected:
    void SetUp() override
    {
        QueriesTest::SetUp();
        // GetMDMStatus only serves a target given by address; the print queue case is refused at
        // 445.
        UseAddressTarget();
        status.answers["QueryMDMDirectMode"] = {-1, "1"};
        status.answers["QueryMDMServerName"] = {-1, "mdm.example.test"};
        status.answers["QueryMDMServerPort"] = {-1, "8443"};
        status.answers["QuerySntpServerState"] = {-1, "1"};
        // A 32-character flag string with positions 14 and 15 set gives "State : Running" in the
        // test at 469.
        status.answers["QueryMDMModeState"] = {-1, std::string(14, '0') + "11" + std::string(16, '0')};
        // The communication code is shown only while the state is not Running (488).
        status.answers["QueryMDMCommunicationState"] = {-1, "-85"};
    }

    // The device-management queries made, in order.
    std::vector<std::string> MdmCalls() const
    {
        std::vector<std::string> out;
        // QuerySntpServerState has no "MDM" in its name, so it is matched by its full name; the
        // device check, QueryStatus, is left out.
        for (const std::string& c : status.calls)
            if (c.find("MDM") != std::string::npos || c == "QuerySntpServerState") out.push_back(c);
        return out;
    }
};

TEST_F(MdmStatusTest, PrintQueueTargetIsRefusedBeforeAnyDeviceManagementValue)
{
    // The target is replaced and reconnected, overriding the address target from SetUp.
    dataPort = MakeDataPort(false);
    Connect();
    std::string text = "old";
    // 107 comes before any query, and the output is emptied even though it held text.
    EXPECT_EQ(ops.GetMDMStatus(&text), 107);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(status.calls.empty()); // not even the device check
    // One cache clear marks the refusal; the success tests expect no clear at all.
    EXPECT_EQ(status.clears, 1);
    EXPECT_TRUE(Logged("*ERR - Get Mdm status not support USB."));
    EXPECT_TRUE(Logged("Exit - GetMDMStatus (lResult=107)"));
}

TEST_F(MdmStatusTest, DirectModeOffAnswersWithoutFurtherQueries)
{
    // Only exactly "0" turns direct mode off.
    status.answers["QueryMDMDirectMode"] = {-1, "0"};
    std::string text;
    EXPECT_EQ(ops.GetMDMStatus(&text), -1);
    // No server, SNTP or state line follows, and the other five queries are skipped.
    EXPECT_EQ(text, "Direct Mode : OFF");
    EXPECT_EQ(MdmCalls(), std::vector<std::string>{"QueryMDMDirectMode"});
    EXPECT_TRUE(Logged("No Error. Direct Mode is not activated."));
    EXPECT_EQ(status.clears, 0);
}

TEST_F(MdmStatusTest, DirectModeOnGivesTheFourLinesAfterAskingEveryValueInOrder)
{
    // The output starts with text so the test proves it is replaced, not appended to; the port is
    // queried (478) but no line shows it.
    std::string text = "stale";
    EXPECT_EQ(ops.GetMDMStatus(&text), -1);
    EXPECT_EQ(text,
              "Direct Mode : ON\r\n"
              "Server : mdm.example.test\r\n"
              "SNTP : Synchronized\r\n"
              "State : Running\r\n");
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
    // SNTP "0" and "4" give Not yet (so does "7"), "2" Synchronizing, "3" Sync failed. All-zero
    // flags give Non-activated with a fixed -100, not the communication code; position 15 alone
    // gives Check connection with that code; "10" at 14 and 15 gives During setup; "100" at 13 to
    // 15 gives Sleep; 31 or 33 characters give Term. A direct mode of "2" or "00" counts as on.
    const struct {
        std::string direct; // a direct mode other than exactly "0" counts as on
        std::string sntp;
        std::string flags;
        std::string communication;
        std::string lastLines;
    } cases[] = {
        {"1", "0", std::string(32, '0'), "-79", "SNTP : Not yet\r\nState : Non-activated(-100)\r\n"},
        {"1", "7", std::string(15, '0') + "1" + std::string(16, '0'), "-80",
         "SNTP : Not yet\r\nState : Check connection(-80)\r\n"},
        {"2", "2", std::string(14, '0') + "10" + std::string(16, '1'), "0",
         "SNTP : Synchronizing\r\nState : During setup(0)\r\n"},
        {"00", "3", std::string(13, '0') + "100" + std::string(16, '0'), "5",
         "SNTP : Sync failed\r\nState : Sleep\r\n"},
        {"1", "4", std::string(31, '1'), "-85", "SNTP : Not yet\r\nState : Term\r\n"},
        {"1", "4", std::string(33, '0'), "-85", "SNTP : Not yet\r\nState : Term\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        status.answers["QueryMDMDirectMode"] = {-1, c.direct};
        status.answers["QuerySntpServerState"] = {-1, c.sntp};
        status.answers["QueryMDMModeState"] = {-1, c.flags};
        status.answers["QueryMDMCommunicationState"] = {-1, c.communication};
        std::string text;
        EXPECT_EQ(ops.GetMDMStatus(&text), -1);
        // The Direct Mode and Server lines are the same in every case.
        EXPECT_EQ(text, "Direct Mode : ON\r\nServer : mdm.example.test\r\n" + c.lastLines);
    }
}

TEST_F(MdmStatusTest, EachFailingValueEndsWithItsCodeAndOwnText)
{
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
        // The answer is saved and restored after the case, so each case fails only its own query.
        const testsupport::TextAnswer kept = status.answers[c.query];
        status.answers[c.query] = {c.code, ""};
        const int clearsBefore = status.clears;
        // Clearing the calls makes callsMade count only this run; each failure stops at its own
        // query.
        status.calls.clear();
        std::string text;
        // The query's code becomes the result, even 0, and the text names the value and the code.
        EXPECT_EQ(ops.GetMDMStatus(&text), c.code);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(MdmCalls().size(), c.callsMade);
        EXPECT_GT(status.clears, clearsBefore);
        if (c.logLine != nullptr) {
            // The log line ends with the code in hex: 300 as 12c, 305 as 131, 307 as 133.
            EXPECT_TRUE(Logged(c.logLine));
        }
        status.answers[c.query] = kept;
    }
}

TEST_F(MdmStatusTest, ModelWithoutDeviceManagementIsRefusedByTheDeviceCheck)
{
    // SetCodes steers which operation the device check refuses; refusing an unrelated one still
    // lets the status through.
    status.SetCodes('5', 'E'); // refuses "GetCountryCode" only
    std::string text;
    EXPECT_EQ(ops.GetMDMStatus(&text), -1);
    status.SetCodes('D', '4'); // refuses "GetMDMStatus"
    // The cache is marked invalid so the device check is asked again under the new codes.
    status.cacheValid = false;
    // 117 is returned before any device-management query, and the output is emptied.
    EXPECT_EQ(ops.GetMDMStatus(&text), 117);
    EXPECT_EQ(MdmCalls().size(), 6u); // only the first run asked
    EXPECT_EQ(text, "");
}

} // namespace
} // namespace queries_test
