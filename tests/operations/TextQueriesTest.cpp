// The queries that hand back one answer of the status object, the device code made
// from the stored template headers, and the model-name check of a package.
#include <functional>
#include <string>
#include <vector>

#include "QueriesFixture.h"

namespace queries_test {
namespace {

using TextQueriesTest = QueriesTest;

// One row for each text operation: its name as logged, the status query behind it, a call that
// runs it, and a series and model code pair whose support rules refuse it, with 0 where no such
// pair is tested.
struct TextQuery {
    const char* operation;
    const char* query; // the status object's query behind it
    std::function<ResultCode(CPrinterOperations&, std::string*)> call;
    // A printer whose support rules refuse just this operation.
    char refusingSeries;
    char refusingModel;
};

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
        // A null string gives 0, not an error code, and the printer is never asked.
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
        status.answers[q.query] = {-1, "answer of " + std::string(q.query)};
        std::string text = "left over"; // the fake appends, as the SNMP firmware query does
        EXPECT_EQ(q.call(ops, &text), -1);
        // The fake appends, so a result without "left over" shows that the operation empties the
        // string before the query.
        EXPECT_EQ(text, "answer of " + std::string(q.query));
        // The readiness check comes first, then the series and model codes for the support rules,
        // then the operation's own query.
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
        status.FillCache();
        // The cache is filled and the counter reset, so the one clear expected comes from the
        // failed query alone.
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
        // The state is set back and the cache marked invalid, so the next query reads the printer
        // block afresh.
        status.state = 0;
        status.cacheValid = false;

        // Each operation gives its own name to the support rules.
        if (q.refusingSeries != 0) {
            status.SetCodes(q.refusingSeries, q.refusingModel);
            status.calls.clear();
            // Codes that refuse this operation give 117 without its query being made; the codes
            // are then set back to '7' and 'E'.
            EXPECT_EQ(q.call(ops, &text), 117);
            EXPECT_EQ(status.Count(q.query), 0);
            status.SetCodes('7', 'E');
            status.cacheValid = false;
        }
    }
}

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
        // Only an answer of 110 is changed to 300; any other failure, here 105, is passed on and
        // logged as it is.
        EXPECT_EQ(ops.GetFirmwareVersion(&text), c.reported);
        EXPECT_TRUE(Logged(c.logLine));
    }
}

TEST_F(TextQueriesTest, MediaIsLookedAtOnlyAfterTheReadinessChecks)
{
    status.ready = 105; // the unsupported status object
    // An unsupported status object makes GetMedia return 105 before it checks its pointer, while
    // GetDeviceName checks its pointer first and returns 0.
    EXPECT_EQ(ops.GetMedia(nullptr), 105);
    EXPECT_EQ(ops.GetDeviceName(nullptr), 0); // the text queries look first

    status.ready = -1;
    // Once ready, a null MediaInfo gives 0 with no status calls.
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

    status.mediaResult = 300;
    EXPECT_EQ(ops.GetMedia(&media), 300);
    // A failed media query leaves the cache invalid, as the text queries do.
    EXPECT_FALSE(status.cacheValid);
}

// A stored header record with only the series and model codes set.
Tq3HeaderInfo Stored(char series, char model)
{
    Tq3HeaderInfo h;
    h.series = series;
    h.model = model;
    return h;
}

TEST_F(TextQueriesTest, DeviceCodeIsModelThenSeriesOfTheSecondStoredHeader)
{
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
        status.headersResult = c.queryResult;
        status.clears = 0;
        std::string code = "old";
        EXPECT_EQ(ops.GetDeviceCode(&code), c.result);
        EXPECT_EQ(code, c.code);
        // The cache is emptied only when the result is not -1.
        EXPECT_EQ(status.clears, c.result == -1 ? 0 : 1);
        status.cacheValid = false;
    }
    EXPECT_TRUE(Logged("Start - pDeviceCode"));
    EXPECT_TRUE(Logged("*ERR - tq3 header list size < 3."));
    EXPECT_TRUE(Logged("Exit - GetDeviceCode (lResult=304)"));
    // A null code pointer gives 0.
    EXPECT_EQ(ops.GetDeviceCode(nullptr), 0);
}

TEST_F(TextQueriesTest, PackageModelNameMatchesTheCodeOrTheNameAfterTheMaker)
{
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
        status.stored = {Stored(0, 0), Stored(c.series, c.model), Stored(0, 0)};
        status.answers["QueryDeviceName"] = {-1, c.deviceName};
        status.calls.clear();
        status.clears = 0;
        EXPECT_EQ(ops.VerifyDeviceCodeOrName(c.packageName), c.result);
        EXPECT_EQ(status.Count("QueryDeviceName") == 1, c.nameAsked);
        // The cache is emptied only on a mismatch or failure.
        EXPECT_EQ(status.clears > 0, c.result != -1);
        status.cacheValid = false;
    }
    EXPECT_TRUE(Logged("Start - VerifyDeviceCodeOrName."));
    EXPECT_TRUE(Logged("*ERR - The device name or code was not match."));
    // These log lines come from the last case: the package name, the device name after its first
    // blank, and the device code.
    EXPECT_TRUE(Logged("       RpkDev = WN-614"));
    EXPECT_TRUE(Logged("       DevName = HX-5170K"));
    EXPECT_TRUE(Logged("       DevCode = 4537"));
    EXPECT_TRUE(Logged("Exit - VerifyDeviceCodeOrName.(lResult = 111)"));
}

TEST_F(TextQueriesTest, ModelNameCheckStopsAtAFailingQuery)
{
    status.stored = {Stored(0, 0), Stored('7', 'E')}; // too few
    status.answers["QueryDeviceName"] = {-1, "Tarvell HX-5170K"};
    // Too few headers make the device code fail with 304 before the device name is asked for.
    EXPECT_EQ(ops.VerifyDeviceCodeOrName("HX-5170K"), 304);
    EXPECT_EQ(status.Count("QueryDeviceName"), 0);
    EXPECT_TRUE(Logged("*ERR - Failed to GetDeviceCode."));

    status.stored = {Stored(0, 0), Stored('7', 'E'), Stored(0, 0)};
    status.answers["QueryDeviceName"] = {0, ""};
    // A device-name query that answers 0 makes the check return 0.
    EXPECT_EQ(ops.VerifyDeviceCodeOrName("HX-5170K"), 0);
    EXPECT_TRUE(Logged("*ERR - Failed to GetDeviceName."));
    EXPECT_TRUE(Logged("Exit - VerifyDeviceCodeOrName.(lResult = 0)"));
}

} // namespace
} // namespace queries_test
