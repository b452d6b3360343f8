// The status operations of the SNMP status object against a scripted library: the
// cache, the value queries, what the channel does not serve, and the common checks.
//
// The stored template headers over SNMP: the count object, the header loop with its
// waits and limits, and the firmware version formed from the headers.
//
// GetMIBData: the attempts it makes, how each reply type reaches the caller's buffer,
// and the records it hands to the library.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>

#include "SnmpTestFixture.h"
#include "common/MediaInfo.h"
#include "common/Tq3HeaderInfo.h"
#include "common/DebugLog.h"
#include "common/ProgramFolder.h"
#include "ProgramTestRoot.h"
#include "platform/process/Diagnostic.h"

namespace snmptest {
namespace {

using SnmpStatus = SnmpStatusTest;

// The first scripted status reply yields state 0x3013 and also serves the series, model, country
// and media queries, so only one request goes out. Only after ClearStatusCache does a second
// request fetch the second reply, which yields state 3.
TEST_F(SnmpStatus, StatusIsReadOnceAndAgainAfterClearing)
{
    // Replies to one identifier are queued in order, so the second block is reached only when the
    // status object is requested a second time.
    agent_.Script(kStatusOid, {Bytes(StatusBytes(0x00, 0x20)), Bytes(StatusBytes(0x20, 0x00))});
    CStatus_snmp& status = Make();

    // The output starts at -5 so the test can tell that the query wrote to it.
    int32_t state = -5;
    EXPECT_EQ(-1, status.QueryStatus(&state));
    EXPECT_EQ(0x3013, state);
    char series = 0, model = 0;
    EXPECT_EQ(-1, status.QuerySeriesAndModelCode(&series, &model));
    EXPECT_EQ('7', series);
    EXPECT_EQ('E', model);
    std::string country;
    EXPECT_EQ(-1, status.QueryCountryCode(&country));
    EXPECT_EQ("USA", country);
    MediaInfo media;
    EXPECT_EQ(-1, status.QueryMediaInfo(&media));
    EXPECT_EQ(1, agent_.CallsOf(kStatusOid)) << "later queries answer from the cache";

    // Clearing the cache must force a new request; without it the query would answer 0x3013 again
    // and the call count would stay at 1.
    status.ClearStatusCache();
    EXPECT_EQ(-1, status.QueryStatus(&state));
    EXPECT_EQ(3, state);
    EXPECT_EQ(2, agent_.CallsOf(kStatusOid));
}

// With two attempts per value, the first query uses up both failing replies and returns 303 with
// the output left at 77. The second query then reads the third reply, so the object has not kept
// the failure: three requests in total.
TEST_F(SnmpStatus, FailedReadLeavesTheCacheEmpty)
{
    agent_.Script(kStatusOid, {Fail(), Fail(), Bytes(StatusBytes())});
    CStatus_snmp& status = Make(2);
    int32_t state = 77;
    EXPECT_EQ(303, status.QueryStatus(&state));
    EXPECT_EQ(77, state);
    EXPECT_EQ(-1, status.QueryStatus(&state));
    EXPECT_EQ(0, state);
    EXPECT_EQ(3, agent_.CallsOf(kStatusOid));
}

// A status reply that the object must refuse because of its size or type, named for gtest output
// by the PrintTo below it.
struct WrongBlockCase {
    const char* name;
    FakeReply reply;
};
void PrintTo(const WrongBlockCase& c, std::ostream* os) { *os << c.name; }

class SnmpWrongStatusBlock : public SnmpStatusTest, public ::testing::WithParamInterface<WrongBlockCase> {};

// A block that is not a 32-byte string makes QueryStatus answer 300 and set state 0x3005. The
// country and series queries also answer 300 and leave their outputs alone. The device name
// answers 0 with its text kept, because a refused block never enters the cache.
TEST_P(SnmpWrongStatusBlock, GivesThreeHundredAndTheWrongSizeState)
{
    agent_.Script(kStatusOid, {GetParam().reply});
    CStatus_snmp& status = Make(1);
    int32_t state = 0;
    EXPECT_EQ(300, status.QueryStatus(&state));
    EXPECT_EQ(0x3005, state);
    std::string country = "unchanged";
    EXPECT_EQ(300, status.QueryCountryCode(&country));
    EXPECT_EQ("unchanged", country);
    char series = 0, model = 0;
    EXPECT_EQ(300, status.QuerySeriesAndModelCode(&series, &model));
    std::string name = "kept";
    EXPECT_EQ(0, status.QueryDeviceName(&name)) << "nothing was cached";
    EXPECT_EQ("kept", name);
}

// Trims or zero-pads the default status block to n bytes, so 31 and 33 fall one byte on either
// side of the 32 that is accepted.
std::vector<uint8_t> Resized(size_t n)
{
    std::vector<uint8_t> b = StatusBytes();
    b.resize(n, 0x00);
    return b;
}

// Four wrong replies: one byte short, one byte long, empty, and an integer in place of a byte
// string.
INSTANTIATE_TEST_SUITE_P(Table, SnmpWrongStatusBlock,
                         ::testing::Values(WrongBlockCase{"ThirtyOneBytes", Bytes(Resized(31))},
                                           WrongBlockCase{"ThirtyThreeBytes", Bytes(Resized(33))},
                                           WrongBlockCase{"Empty", Bytes({})},
                                           WrongBlockCase{"IntegerReply", Integer(0x80)}),
                         [](const auto& info) { return std::string(info.param.name); });

// Nothing is scripted, so the read fails. The country query reports this as 202, where QueryStatus
// reports a failed read as 303.
TEST_F(SnmpStatus, CountryReadFailureIsTwoHundredTwo)
{
    CStatus_snmp& status = Make(1);
    std::string country;
    EXPECT_EQ(202, status.QueryCountryCode(&country));
}

// A block whose series byte is '6' makes QueryMediaInfo answer 107. Each field of the record is
// also reset to empty or zero, including the name, width, form length and series that held "old",
// 5, 9 and '4' before the call.
TEST_F(SnmpStatus, MediaOfSeriesSixIsRefusedWithTheRecordReset)
{
    const std::vector<uint8_t> block = StatusBytes().Series('6');
    agent_.Script(kStatusOid, {Bytes(block)});
    CStatus_snmp& status = Make();
    MediaInfo media;
    media.name = "old";
    media.width = 5;
    media.formLength = 9;
    media.series = '4';
    EXPECT_EQ(107, status.QueryMediaInfo(&media));
    EXPECT_EQ("", media.name);
    EXPECT_EQ(0, media.width);
    EXPECT_EQ(0, media.length);
    EXPECT_EQ(0, media.mediaType);
    EXPECT_EQ(0, media.formLength);
    EXPECT_EQ(0, media.bottomMargin);
    EXPECT_EQ(0, media.series);
}

// The width 62, length 29 and media type 0x0A come from the default status block. The device name
// is answered from the same cached read, so both queries succeed with -1.
TEST_F(SnmpStatus, MediaComesFromBytesTenSeventeenAndEleven)
{
    agent_.Script(kStatusOid, {Bytes(StatusBytes())});
    CStatus_snmp& status = Make();
    MediaInfo media;
    EXPECT_EQ(-1, status.QueryMediaInfo(&media));
    EXPECT_EQ(62, media.width);
    EXPECT_EQ(29, media.length);
    EXPECT_EQ(0x0A, media.mediaType);
    std::string name;
    EXPECT_EQ(-1, status.QueryDeviceName(&name));
    EXPECT_EQ("Tarvell HX-5170K", name);
}

// Three file-status replies are queued: a valid block with head mark 0x81 and status type 1, a
// block of 32 zero bytes, and a short block that is never reached. The status object is scripted
// once, for the fallback.
TEST_F(SnmpStatus, TransferStatusPrefersTheFileStatusBlockAndLeavesTheCache)
{
    const std::vector<uint8_t> fileStatus = StatusBytes().HeadMark(0x81).StatusType(1);
    agent_.Script(kFileStatusOid, {Bytes(fileStatus), Bytes(std::vector<uint8_t>(32, 0)), Bytes(Resized(20))});
    agent_.Script(kStatusOid, {Bytes(StatusBytes())});
    CStatus_snmp& status = Make(1);

    // Zeroed so that the check after the call shows that every one of the 32 bytes was copied from
    // the reply.
    uint8_t block[32] = {};
    EXPECT_EQ(-1, status.QueryTrStatus(block));
    // A file-status block that is accepted is copied verbatim, and the status object is not
    // requested at all.
    EXPECT_EQ(fileStatus, std::vector<uint8_t>(block, block + 32));
    EXPECT_EQ(0, agent_.CallsOf(kStatusOid));

    // A file-status block with byte 0 zero falls back to the status block.
    EXPECT_EQ(-1, status.QueryTrStatus(block));
    // The fallback copies the default status block byte for byte and costs exactly one status
    // request.
    EXPECT_EQ(StatusBytes().Bytes(), std::vector<uint8_t>(block, block + 32));
    EXPECT_EQ(1, agent_.CallsOf(kStatusOid));

    // The cache was not filled by either.
    int32_t state = 0;
    // QueryTrStatus does not fill the cache, so this QueryStatus must request the status object
    // again, which raises the count from 1 to 2.
    EXPECT_EQ(-1, status.QueryStatus(&state));
    EXPECT_EQ(2, agent_.CallsOf(kStatusOid));
}

// On the first call the file-status block is 31 bytes and the status block has head mark 0, so
// both are refused and the result is 300. On the second call no file-status reply is left and the
// status request fails, so the result is 303.
TEST_F(SnmpStatus, TransferStatusWithBothBlocksWrongIsThreeHundred)
{
    const std::vector<uint8_t> zeroHead = StatusBytes().HeadMark(0);
    agent_.Script(kFileStatusOid, {Bytes(Resized(31))});
    agent_.Script(kStatusOid, {Bytes(zeroHead), Fail()});
    CStatus_snmp& status = Make(1);
    uint8_t block[32];
    EXPECT_EQ(300, status.QueryTrStatus(block));
    EXPECT_EQ(303, status.QueryTrStatus(block)) << "the status block's failure is the result";
}

// One value query: the identifier it must request, the single reply scripted for it, the query to
// call, and the result and text expected afterwards.
struct ValueCase {
    const char* name;
    std::string oid;
    FakeReply reply;
    std::function<int32_t(CStatus_snmp&, std::string*)> query;
    int32_t expectedResult;
    std::string expectedText;
};
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class SnmpValueQueries : public SnmpStatusTest, public ::testing::WithParamInterface<ValueCase> {};

// The text starts as "before", so the cases that fail can show that it is left unchanged. Each
// case must cost exactly one request.
TEST_P(SnmpValueQueries, ReplyBecomesTheText)
{
    const ValueCase& c = GetParam();
    agent_.Script(c.oid, {c.reply});
    CStatus_snmp& status = Make(1);
    std::string text = "before";
    EXPECT_EQ(c.expectedResult, c.query(status, &text));
    EXPECT_EQ(c.expectedText, text);
    EXPECT_EQ(1, agent_.CallsOf(c.oid));
}

// Builds the long expected strings, such as 29 zeros or 128 copies of one letter.
std::string Repeat(char c, size_t n) { return std::string(n, c); }

// Each of these lambdas adapts one member query to the common signature that ValueCase stores.
const auto kDirect = [](CStatus_snmp& s, std::string* t) { return s.QueryMDMDirectMode(t); };
const auto kServer = [](CStatus_snmp& s, std::string* t) { return s.QueryMDMServerName(t); };
const auto kPort = [](CStatus_snmp& s, std::string* t) { return s.QueryMDMServerPort(t); };
const auto kSntp = [](CStatus_snmp& s, std::string* t) { return s.QuerySntpServerState(t); };
const auto kMode = [](CStatus_snmp& s, std::string* t) { return s.QueryMDMModeState(t); };
const auto kComm = [](CStatus_snmp& s, std::string* t) { return s.QueryMDMCommunicationState(t); };
const auto kPages = [](CStatus_snmp& s, std::string* t) { return s.QueryTotalPageCount(t); };
const auto kNode = [](CStatus_snmp& s, std::string* t) { return s.QueryNodeName(t); };
const auto kFirmware = [](CStatus_snmp& s, std::string* t) { return s.QueryFirmwareVersion(t); };

// Integer replies become decimal text: 1 becomes "1", 8443 becomes "8443", and -3 stays signed.
// The two bytes 0x50 0x00 read little-endian as 0x0050, which is 80. Mode flags become 32 binary
// digits, so 5 becomes 29 zeros and then "101", and INT32_MIN sets only the first digit. For the
// communication state, byte 0xFE gives -2. A type-65 page count is prefixed with its label and
// stays signed. The server name stops at its zero byte and is cut at 128 characters. "V123" in
// quotes becomes "Main V1.23", which is appended to the existing text.
INSTANTIATE_TEST_SUITE_P(
    Table, SnmpValueQueries,
    ::testing::Values(
        ValueCase{"DirectMode", Private(".3.3.9.1.2.20.1.0"), Integer(1), kDirect, -1, "1"},
        ValueCase{"ServerPort", Private(".3.3.9.1.2.20.3.0"), Integer(8443), kPort, -1, "8443"},
        ValueCase{"SntpNegative", Private(".2.4.3." + std::to_string(kMakerEnterpriseNumber) + ".5.29.7.0"),
                  Integer(-3), kSntp, -1, "-3"},
        ValueCase{"PortFromShortString", Private(".3.3.9.1.2.20.3.0"), Bytes({0x50, 0x00}), kPort, -1, "80"},
        ValueCase{"ModeFlagsFive", Private(".3.3.9.1.2.20.20.0"), Integer(5), kMode, -1, Repeat('0', 29) + "101"},
        ValueCase{"ModeFlagsTopBit", Private(".3.3.9.1.2.20.20.0"), Integer(INT32_MIN), kMode, -1,
                  "1" + Repeat('0', 31)},
        ValueCase{"CommunicationSigned", Private(".3.3.9.1.2.20.21.0"), Bytes({0xFE, 0x07}), kComm, -1, "-2"},
        ValueCase{"CommunicationEmpty", Private(".3.3.9.1.2.20.21.0"), Bytes({}), kComm, -1, "0"},
        ValueCase{"PageCount", "1.3.6.1.2.1.43.10.2.1.4.1.1", Integer(123456, 65), kPages, -1,
                  "Print Page Count      123456"},
        ValueCase{"PageCountSigned", "1.3.6.1.2.1.43.10.2.1.4.1.1", Integer(-1, 65), kPages, -1,
                  "Print Page Count      -1"},
        ValueCase{"ServerName", Private(".3.3.9.1.2.20.2.0"), Text(std::string("mdm.example\0junk", 16)), kServer, -1,
                  "mdm.example"},
        ValueCase{"ServerNameEmpty", Private(".3.3.9.1.2.20.2.0"), Text(""), kServer, 300, "before"},
        ValueCase{"ServerNameCutAt128", Private(".3.3.9.1.2.20.2.0"), Text(Repeat('s', 200)), kServer, -1,
                  Repeat('s', 128)},
        ValueCase{"NodeName", Private(".2.4.3.1240.1.1.0"), Text("LBL-0042"), kNode, -1, "LBL-0042"},
        ValueCase{"NodeNameEmpty", Private(".2.4.3.1240.1.1.0"), Text(""), kNode, -1, ""},
        ValueCase{"NodeNameWithoutZeroByte", Private(".2.4.3.1240.1.1.0"), Text(Repeat('n', 128)), kNode, -1,
                  Repeat('n', 128)},
        ValueCase{"NodeNameFailure", Private(".2.4.3.1240.1.1.0"), Fail(), kNode, 303, "before"},
        ValueCase{"FirmwareAppends", kFirmwareOid, Text("\"V123\""), kFirmware, -1, "beforeMain V1.23"}),
    [](const auto& info) { return std::string(info.param.name); });

// Kind 1 asks only for the storage size, 8388608, and never requests the used amount. Kind 2
// writes 0 and makes no request, so the one size request is the only call recorded.
TEST_F(SnmpStatus, TotalMemoryIsTheStorageSize)
{
    agent_.Script("1.3.6.1.2.1.25.2.3.1.5.1", {Integer(8388608)});
    agent_.Script("1.3.6.1.2.1.25.2.3.1.6.1", {Integer(1024)});
    CStatus_snmp& status = Make();
    uint32_t bytes = 1;
    EXPECT_EQ(-1, status.QueryMemory(&bytes, 1));
    EXPECT_EQ(8388608u, bytes);
    EXPECT_EQ(0, agent_.CallsOf("1.3.6.1.2.1.25.2.3.1.6.1")) << "the total needs only the size";
    bytes = 5;
    EXPECT_EQ(-1, status.QueryMemory(&bytes, 2));
    EXPECT_EQ(0u, bytes);
    EXPECT_EQ(1u, agent_.calls.size()) << "kind 2 makes no request";
}

// Free memory is what the storage holds less what is used of it.
TEST_F(SnmpStatus, FreeMemoryIsSizeLessUsed)
{
    // One scripted pair of size and used replies. An empty vector leaves that identifier
    // unscripted, so its request fails.
    struct Row {
        const char* name;
        std::vector<FakeReply> size;
        std::vector<FakeReply> used;
        int32_t result;
        uint32_t bytes; // what the caller gets (it held 7 before)
    };
    // 8388608 − 1105920 = 7282688. When more is used than exists, the result is clamped to 0.
    // 0xC0000000 arrives as a negative int32 yet still gives 0xC0000000 − 0x40000000 = 0x80000000,
    // so the subtraction is unsigned. If either read fails, the result is 303 and the caller's 7
    // is left unchanged.
    const Row kRows[] = {
        {"size less used", {Integer(8388608)}, {Integer(1105920)}, -1, 7282688u},
        {"nothing used", {Integer(4096)}, {Integer(0)}, -1, 4096u},
        {"more used than there is", {Integer(4096)}, {Integer(8192)}, -1, 0u},
        {"size above 2 GiB", {Integer(static_cast<int32_t>(0xC0000000u))}, {Integer(0x40000000)}, -1, 0x80000000u},
        {"size fails", {}, {Integer(0)}, 303, 7u},
        {"used fails", {Integer(4096)}, {}, 303, 7u},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // The queued replies are dropped so that one row's leftovers cannot answer the next row's
        // requests.
        agent_.replies.clear();
        if (!row.size.empty()) agent_.Script("1.3.6.1.2.1.25.2.3.1.5.1", row.size);
        if (!row.used.empty()) agent_.Script("1.3.6.1.2.1.25.2.3.1.6.1", row.used);
        CStatus_snmp& status = Make();
        uint32_t bytes = 7;
        EXPECT_EQ(row.result, status.QueryMemory(&bytes, 0));
        EXPECT_EQ(row.bytes, bytes);
    }
}

// A reply and the int that the flag query must write for it.
struct FlagCase {
    const char* name;
    FakeReply reply;
    int expected;
};
void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }

class SnmpHttpSupport : public SnmpStatusTest, public ::testing::WithParamInterface<FlagCase> {};

// The flag is taken from the byte list of the feature object. Only the "Supported" list gives 1. A
// value of 2, a list that begins with 0xFF, and an empty list all give 0. The query itself returns
// -1 in every case, and the output never stays at 7.
TEST_P(SnmpHttpSupport, FeatureListDecides)
{
    agent_.Script(Private(".2.4.3." + std::to_string(kMakerEnterpriseNumber) + ".5.39.6.0"), {GetParam().reply});
    CStatus_snmp& status = Make(1);
    int supported = 7;
    EXPECT_EQ(-1, status.QueryHttpSupport(&supported));
    EXPECT_EQ(GetParam().expected, supported);
}

INSTANTIATE_TEST_SUITE_P(Table, SnmpHttpSupport,
                         ::testing::Values(FlagCase{"Supported", Bytes({0x01, 0x01, 0x00, 0x0B, 0x01, 0x01}), 1},
                                           FlagCase{"ValueTwo", Bytes({0x0B, 0x01, 0x02}), 0},
                                           FlagCase{"EndMarkFirst", Bytes({0xFF, 0x00, 0x0B, 0x01, 0x01}), 0},
                                           FlagCase{"Empty", Bytes({}), 0}),
                         [](const auto& info) { return std::string(info.param.name); });

class SnmpLoginMode : public SnmpStatusTest, public ::testing::WithParamInterface<FlagCase> {};

// Only the integer 1 gives login mode 0. The values 2 and 0, and even a failed request, give 1,
// and each case still returns -1.
TEST_P(SnmpLoginMode, OneMeansZeroAndEverythingElseOne)
{
    agent_.Script(Private(".3.3.9.1.46.1.1.0"), {GetParam().reply});
    CStatus_snmp& status = Make(1);
    int mode = 7;
    EXPECT_EQ(-1, status.QueryHttpLoginMode(&mode));
    EXPECT_EQ(GetParam().expected, mode);
}

INSTANTIATE_TEST_SUITE_P(Table, SnmpLoginMode,
                         ::testing::Values(FlagCase{"ValueOne", Integer(1), 0}, FlagCase{"ValueTwo", Integer(2), 1},
                                           FlagCase{"ValueZero", Integer(0), 1}, FlagCase{"RequestFailed", Fail(), 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The printer status is not cached. The call through the IStatus reference makes a second request,
// gets the scripted failure, and returns 303.
TEST_F(SnmpStatus, PrinterStatusObject)
{
    agent_.Script("1.3.6.1.2.1.25.3.5.1.1.1", {Integer(3), Fail()});
    CStatus_snmp& status = Make(1);
    int value = 0;
    EXPECT_EQ(-1, status.QueryHrPrinterStatus(&value));
    EXPECT_EQ(3, value);
    IStatus& asInterface = status;
    EXPECT_EQ(303, asInterface.QueryHrPrinterStatus(&value));
}

// These operations are answered without any request. ReadBuffer zeroes the count, the two
// file-status reads leave the block untouched, font support gives 107, the font list is emptied,
// and every certificate operation gives 117.
TEST_F(SnmpStatus, WhatTheChannelDoesNotServe)
{
    CStatus_snmp& status = Make();
    uint8_t block[32];
    // Filled with 0x5A so that any write by the file-status reads would show.
    std::memset(block, 0x5A, sizeof block);
    uint8_t buffer[100];
    uint32_t count = 100;
    EXPECT_EQ(-1, status.ReadBuffer(buffer, &count));
    EXPECT_EQ(0u, count) << "nothing is read over SNMP";
    EXPECT_EQ(-1, status.ReadFileStatusInfo(block, 1000));
    EXPECT_EQ(-1, status.ReadFileStatusInfoDefault(block));
    EXPECT_EQ(std::vector<uint8_t>(32, 0x5A), std::vector<uint8_t>(block, block + 32));
    EXPECT_EQ(107, status.QueryFontSupportStatus(block));
    std::vector<UserFontEntry> fonts(2);
    EXPECT_EQ(-1, status.QueryFontList(&fonts));
    EXPECT_TRUE(fonts.empty());

    int n = 0;
    std::vector<std::string> names, validity;
    EXPECT_EQ(117, status.QueryClientCertificates(&n, &names, &validity));
    EXPECT_EQ(117, status.QueryCaCertificates(&n, &names, &validity));
    EXPECT_EQ(117, status.RemoveClientCertificate("*"));
    EXPECT_EQ(117, status.RemoveCaCertificate("1"));
    EXPECT_EQ(117, status.QueryClientCertificateStatus(&n));
    EXPECT_EQ(117, status.QueryCaCertificateStatus(&n));
    EXPECT_EQ(117, status.CertificateSupport()) << "known before an upload is written";
    EXPECT_TRUE(agent_.calls.empty());
}

// Every operation that uses the library: its answer with an empty address and
// without the library, and that neither makes a request.
struct CheckCase {
    // The result each operation must give on an object with an empty address, and on an object
    // whose library is not bound.
    const char* name;
    std::function<int32_t(CStatus_snmp&)> call;
    int32_t emptyAddress;
    int32_t noLibrary;
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class SnmpCommonChecks : public SnmpStatusTest, public ::testing::WithParamInterface<CheckCase> {};

// With an empty address, IsSnmpLibReady still answers -1, but each operation gives its
// emptyAddress result. Setting bound to false before constructing a second object makes that
// object answer 114. Neither object may send a request.
TEST_P(SnmpCommonChecks, EmptyAddressAndMissingLibrary)
{
    const CheckCase& c = GetParam();
    CStatus_snmp& empty = Make(2, "");
    EXPECT_EQ(-1, empty.IsSnmpLibReady());
    EXPECT_EQ(c.emptyAddress, c.call(empty));

    agent_.bound = false;
    CStatus_snmp unbound(kAddress, std::make_unique<FakeBinding>(agent_));
    EXPECT_EQ(c.noLibrary, c.call(unbound));
    EXPECT_TRUE(agent_.calls.empty());
}

// The table's lambdas capture nothing, so their output arguments live at namespace scope.
std::string g_text;
int g_int = 0;
int32_t g_state = 0;
uint8_t g_block[32];
uint32_t g_bytes = 0;
char g_series = 0, g_model = 0;
MediaInfo g_media;
std::vector<Tq3HeaderInfo> g_headers;
std::vector<UserFontEntry> g_fonts;

INSTANTIATE_TEST_SUITE_P(
    Table, SnmpCommonChecks,
    ::testing::Values(
        CheckCase{"QueryStatus", [](CStatus_snmp& s) { return s.QueryStatus(&g_state); }, 0, 114},
        CheckCase{"QueryTrStatus", [](CStatus_snmp& s) { return s.QueryTrStatus(g_block); }, 0, 114},
        CheckCase{"QueryMediaInfo", [](CStatus_snmp& s) { return s.QueryMediaInfo(&g_media); }, 0, 114},
        CheckCase{"QuerySeriesAndModelCode",
                  [](CStatus_snmp& s) { return s.QuerySeriesAndModelCode(&g_series, &g_model); }, 0, 114},
        CheckCase{"QueryFontList", [](CStatus_snmp& s) { return s.QueryFontList(&g_fonts); }, 0, 114},
        CheckCase{"QueryTq3Headers", [](CStatus_snmp& s) { return s.QueryTq3Headers(&g_headers); }, 0, 114},
        CheckCase{"QueryFirmwareVersion", [](CStatus_snmp& s) { return s.QueryFirmwareVersion(&g_text); }, 0, 114},
        CheckCase{"QueryFirmwareVersionFromTq3", [](CStatus_snmp& s) { return s.QueryFirmwareVersionFromTq3(&g_text); },
                  0, 114},
        CheckCase{"QueryCountryCode", [](CStatus_snmp& s) { return s.QueryCountryCode(&g_text); }, 0, 114},
        CheckCase{"QueryMDMDirectMode", [](CStatus_snmp& s) { return s.QueryMDMDirectMode(&g_text); }, 0, 114},
        CheckCase{"QueryMDMServerName", [](CStatus_snmp& s) { return s.QueryMDMServerName(&g_text); }, 0, 114},
        CheckCase{"QueryMDMServerPort", [](CStatus_snmp& s) { return s.QueryMDMServerPort(&g_text); }, 0, 114},
        CheckCase{"QuerySntpServerState", [](CStatus_snmp& s) { return s.QuerySntpServerState(&g_text); }, 0, 114},
        CheckCase{"QueryMDMModeState", [](CStatus_snmp& s) { return s.QueryMDMModeState(&g_text); }, 0, 114},
        CheckCase{"QueryMDMCommunicationState", [](CStatus_snmp& s) { return s.QueryMDMCommunicationState(&g_text); },
                  0, 114},
        CheckCase{"QueryTotalPageCount", [](CStatus_snmp& s) { return s.QueryTotalPageCount(&g_text); }, 0, 114},
        CheckCase{"QueryNodeName", [](CStatus_snmp& s) { return s.QueryNodeName(&g_text); }, 0, 114},
        CheckCase{"QueryMemory", [](CStatus_snmp& s) { return s.QueryMemory(&g_bytes, 1); }, 0, 114},
        CheckCase{"ReadBuffer", [](CStatus_snmp& s) { return s.ReadBuffer(g_block, &g_bytes); }, 0, 114},
        CheckCase{"ReadFileStatusInfo", [](CStatus_snmp& s) { return s.ReadFileStatusInfo(g_block, 5); }, 0, 114},
        CheckCase{"ReadFileStatusInfoDefault", [](CStatus_snmp& s) { return s.ReadFileStatusInfoDefault(g_block); }, 0,
                  114},
        CheckCase{"QueryHttpSupport", [](CStatus_snmp& s) { return s.QueryHttpSupport(&g_int); }, 0, 114},
        CheckCase{"QueryHttpLoginMode", [](CStatus_snmp& s) { return s.QueryHttpLoginMode(&g_int); }, 0, 114},
        CheckCase{"QueryHrPrinterStatus", [](CStatus_snmp& s) { return s.QueryHrPrinterStatus(&g_int); }, 0, 114},
        CheckCase{"IsSnmpLibReady", [](CStatus_snmp& s) { return s.IsSnmpLibReady(); }, -1, 114}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing output pointer gives 0 before any request is made. The series-and-model query checks
// both of its pointers, whichever one is null.
TEST_F(SnmpStatus, MissingPointersGiveZeroWithoutRequest)
{
    CStatus_snmp& status = Make();
    EXPECT_EQ(0, status.QueryStatus(nullptr));
    EXPECT_EQ(0, status.QueryTrStatus(nullptr));
    EXPECT_EQ(0, status.QueryMediaInfo(nullptr));
    char c = 0;
    EXPECT_EQ(0, status.QuerySeriesAndModelCode(&c, nullptr));
    EXPECT_EQ(0, status.QuerySeriesAndModelCode(nullptr, &c));
    EXPECT_EQ(0, status.QueryTq3Headers(nullptr));
    EXPECT_EQ(0, status.QueryFirmwareVersion(nullptr));
    EXPECT_EQ(0, status.QueryDeviceName(nullptr));
    EXPECT_EQ(0, status.QueryMemory(nullptr, 1));
    EXPECT_EQ(0, status.QueryHttpSupport(nullptr));
    EXPECT_EQ(0, status.QueryHttpLoginMode(nullptr));
    EXPECT_EQ(0, status.QueryHrPrinterStatus(nullptr));
    EXPECT_TRUE(agent_.calls.empty());
}

} // namespace
} // namespace snmptest

namespace snmptest {
namespace {

// A 128-byte header with its type word and the five bytes at 64..68.
std::vector<uint8_t> Header(uint16_t type, const std::string& at64 = "")
{
    // Builds a 128-byte header: fixed bytes at 0 to 4, the type word little-endian at 6 and 7 (so
    // 0x0101 is stored as 01 01), 'T' at 32 as the title, and at most five bytes of at64 copied to
    // 64 to 68.
    std::vector<uint8_t> h(128, 0);
    h[0] = 0x90;
    h[1] = 0x80;
    h[2] = '7';
    h[3] = 'E';
    h[4] = '0';
    h[6] = static_cast<uint8_t>(type & 0xFF);
    h[7] = static_cast<uint8_t>(type >> 8);
    h[32] = 'T';
    for (size_t i = 0; i < at64.size() && i < 5; ++i) h[64 + i] = static_cast<uint8_t>(at64[i]);
    return h;
}

// A header of all zero bytes is the reply that ends the list.
const std::vector<uint8_t> kEndOfList(128, 0);

// The header count is sent as a two-byte little-endian string, so 257 becomes 01 01.
FakeReply Count(uint16_t n) { return Bytes({static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8)}); }

using SnmpTemplateHeaders = SnmpStatusTest;

// The caller's five entries are replaced by the two headers that were read. The clock shows one
// 200 ms wait for each of the three next-header reads and a final 4000 ms wait. The count object
// is read only once.
TEST_F(SnmpTemplateHeaders, ListsEveryHeaderThenSettles)
{
    agent_.Script(kHeaderCountOid, {Count(2)});
    agent_.Script(kNextHeaderOid, {Bytes(Header(0x0600)), Bytes(Header(0x0101)), Bytes(kEndOfList)});
    CStatus_snmp& status = Make();
    std::vector<Tq3HeaderInfo> headers(5);
    EXPECT_EQ(-1, status.QueryTq3Headers(&headers));
    ASSERT_EQ(2u, headers.size());
    EXPECT_EQ(0x0600, headers[0].type);
    EXPECT_EQ(0x0101, headers[1].type);
    EXPECT_EQ('7', headers[1].series);
    EXPECT_EQ("T", headers[1].Title());
    EXPECT_EQ((std::vector<uint32_t>{200, 200, 200, 4000}), clock_.Sleeps());
    EXPECT_EQ(1, agent_.CallsOf(kHeaderCountOid));
}

// A count of 0 still reads the next-header object once and gets the end mark.
TEST_F(SnmpTemplateHeaders, NoStoredHeaders)
{
    agent_.Script(kHeaderCountOid, {Count(0)});
    agent_.Script(kNextHeaderOid, {Bytes(kEndOfList)});
    CStatus_snmp& status = Make();
    std::vector<Tq3HeaderInfo> headers;
    EXPECT_EQ(-1, status.QueryTq3Headers(&headers));
    EXPECT_TRUE(headers.empty());
    EXPECT_EQ(1, agent_.CallsOf(kNextHeaderOid));
}

// A count that comes back as an integer instead of two bytes gives 105. The status cache filled by
// the earlier QueryStatus is dropped and read again, and no header is requested.
TEST_F(SnmpTemplateHeaders, CountAsIntegerMeansThePrinterDoesNotListHeaders)
{
    agent_.Script(kHeaderCountOid, {Integer(2)});
    agent_.Script(kStatusOid, {Bytes(StatusBytes())});
    CStatus_snmp& status = Make();
    int32_t state = 0;
    ASSERT_EQ(-1, status.QueryStatus(&state));
    std::vector<Tq3HeaderInfo> headers;
    EXPECT_EQ(105, status.QueryTq3Headers(&headers));
    EXPECT_EQ(2, agent_.CallsOf(kStatusOid)) << "the cache is dropped and the status read anew";
    EXPECT_EQ(0, agent_.CallsOf(kNextHeaderOid));
}

// Nothing is scripted, so the count read fails, and so does the status read that follows it. The
// status read's 303 becomes the result.
TEST_F(SnmpTemplateHeaders, CountAndStatusFailingGiveTheStatusResult)
{
    CStatus_snmp& status = Make(1);
    std::vector<Tq3HeaderInfo> headers;
    EXPECT_EQ(303, status.QueryTq3Headers(&headers));
}

// With 3 announced but only two headers delivered, the query keeps repeating whole passes, each
// re-reading the count. It gives 300 once (3 + 3) × 10 s have passed on the clock.
TEST_F(SnmpTemplateHeaders, FewerHeadersThanAnnouncedTimeOut)
{
    agent_.Script(kHeaderCountOid, {Count(3)});
    agent_.Script(kNextHeaderOid, {Bytes(Header(0x0101)), Bytes(Header(0x0101)), Bytes(kEndOfList)});
    CStatus_snmp& status = Make();
    std::vector<Tq3HeaderInfo> headers;
    const uint64_t start = clock_.NowMs();
    EXPECT_EQ(300, status.QueryTq3Headers(&headers));
    const uint64_t took = clock_.NowMs() - start;
    EXPECT_GE(took, 60000u) << "(3 + 3) x 10 s";
    EXPECT_LT(took, 61000u);
    EXPECT_GT(agent_.CallsOf(kHeaderCountOid), 1) << "passes repeat until the time is up";
}

// A count of 257 or more gives 304 straight away. The clock does not move, the vector is emptied,
// and no header is requested. agent_ is reset for each count so its replies start fresh.
TEST_F(SnmpTemplateHeaders, CountAboveWhatAPrinterStoresIsRefusedAtOnce)
{
    for (uint16_t count : {uint16_t{257}, uint16_t{0xFFFF}}) {
        SCOPED_TRACE(count);
        agent_ = FakeAgent{};
        agent_.Script(kHeaderCountOid, {Count(count)});
        CStatus_snmp& status = Make(1);
        std::vector<Tq3HeaderInfo> headers(2);
        const uint64_t start = clock_.NowMs();
        EXPECT_EQ(304, status.QueryTq3Headers(&headers));
        EXPECT_EQ(start, clock_.NowMs()) << "no header is waited for";
        EXPECT_TRUE(headers.empty());
        EXPECT_EQ(0, agent_.CallsOf(kNextHeaderOid));
    }
}

// 256 is still accepted, so with every header read failing, the wait grows to (256 + 3) × 10 s =
// 2590 s before the result 300.
TEST_F(SnmpTemplateHeaders, TheLargestCountStillGetsItsFullTime)
{
    agent_.Script(kHeaderCountOid, {Count(256)});
    CStatus_snmp& status = Make(1); // every header read fails
    std::vector<Tq3HeaderInfo> headers;
    const uint64_t start = clock_.NowMs();
    EXPECT_EQ(300, status.QueryTq3Headers(&headers));
    const uint64_t took = clock_.NowMs() - start;
    EXPECT_GE(took, 2590000u) << "(256 + 3) x 10 s";
    EXPECT_LT(took, 2591000u);
}

// One header is announced. The first ten failures end the first pass. In the second pass, one more
// failure is enough because the run of failures continues from the first pass. The third pass
// reads the header and the end mark. That makes three count reads and 11 + 2 = 13 header reads.
TEST_F(SnmpTemplateHeaders, FailuresInARowCarryOverToTheNextPass)
{
    agent_.Script(kHeaderCountOid, {Count(1)});
    std::vector<FakeReply> sequence(11, Fail()); // ten leave the first pass, one the second
    sequence.push_back(Bytes(Header(0x0101)));
    sequence.push_back(Bytes(kEndOfList));
    agent_.Script(kNextHeaderOid, sequence);
    CStatus_snmp& status = Make(1);
    std::vector<Tq3HeaderInfo> headers;
    EXPECT_EQ(-1, status.QueryTq3Headers(&headers));
    EXPECT_EQ(1u, headers.size());
    EXPECT_EQ(3, agent_.CallsOf(kHeaderCountOid));
    EXPECT_EQ(13, agent_.CallsOf(kNextHeaderOid));
}

// A reply of four bytes is shorter than a header and ends the list. The complete header read
// before it is kept, and the query succeeds.
TEST_F(SnmpTemplateHeaders, ShortHeaderEndsTheList)
{
    agent_.Script(kHeaderCountOid, {Count(1)});
    agent_.Script(kNextHeaderOid, {Bytes(Header(0x0101)), Bytes({0x90, 0x80, '7', 'E'})});
    CStatus_snmp& status = Make();
    std::vector<Tq3HeaderInfo> headers;
    EXPECT_EQ(-1, status.QueryTq3Headers(&headers));
    EXPECT_EQ(1u, headers.size());
    EXPECT_EQ(2, agent_.CallsOf(kNextHeaderOid));
}

// Types for the first two of three headers, and the bytes placed at 64 to 68 of the second.
struct FromHeadersCase {
    const char* name;
    uint16_t firstType;
    uint16_t secondType;
    std::string at64; // bytes 64..68 of the second header
    int32_t expectedResult;
    std::string expectedText;
};
void PrintTo(const FromHeadersCase& c, std::ostream* os) { *os << c.name; }

class SnmpFirmwareFromHeaders : public SnmpStatusTest, public ::testing::WithParamInterface<FromHeadersCase> {};

// The version is built from bytes 64 to 68 of the second header, skipping byte 65. For example,
// "1x234" gives '1' and '2', then '.', then '3' and '4', which is "12.34".
TEST_P(SnmpFirmwareFromHeaders, SecondHeaderGivesTheVersion)
{
    const FromHeadersCase& c = GetParam();
    agent_.Script(kHeaderCountOid, {Count(3)});
    agent_.Script(kNextHeaderOid, {Bytes(Header(c.firstType)), Bytes(Header(c.secondType, c.at64)),
                                   Bytes(Header(0x0101)), Bytes(kEndOfList)});
    CStatus_snmp& status = Make();
    std::string version = "old";
    EXPECT_EQ(c.expectedResult, status.QueryFirmwareVersionFromTq3(&version));
    EXPECT_EQ(c.expectedText, version);
}

// Either a first header of 0x0601 or a second header of 0x0600 or 0x0610 gives a version. A zero
// byte ends the text: "1x2" gives "12." and an empty at64 gives "". If neither header type is
// present, the result is 110 and the text is unchanged.
INSTANTIATE_TEST_SUITE_P(Table, SnmpFirmwareFromHeaders,
                         ::testing::Values(FromHeadersCase{"FirstIsProgram", 0x0601, 0x0101, "1x234", -1, "12.34"},
                                           FromHeadersCase{"SecondIs0600", 0x0101, 0x0600, "1x234", -1, "12.34"},
                                           FromHeadersCase{"SecondIs0610", 0x0101, 0x0610, "9x876", -1, "98.76"},
                                           FromHeadersCase{"ZeroAtByte67", 0x0601, 0x0101, "1x2", -1, "12."},
                                           FromHeadersCase{"ZeroAtByte64", 0x0601, 0x0101, "", -1, ""},
                                           FromHeadersCase{"NoProgramHeader", 0x0101, 0x0101, "1x234", 110, "old"}),
                         [](const auto& info) { return std::string(info.param.name); });

// With only two headers listed, the query answers 0 and leaves "old" in place, even though the
// second header carries version bytes.
TEST_F(SnmpTemplateHeaders, FirmwareFromFewerThanThreeHeadersIsZero)
{
    agent_.Script(kHeaderCountOid, {Count(2)});
    agent_.Script(kNextHeaderOid, {Bytes(Header(0x0601)), Bytes(Header(0x0600, "1x234")), Bytes(kEndOfList)});
    CStatus_snmp& status = Make();
    std::string version = "old";
    EXPECT_EQ(0, status.QueryFirmwareVersionFromTq3(&version));
    EXPECT_EQ("old", version);
}

// In both passes the firmware object yields no string: its request fails, or it returns empty
// text. QueryFirmwareVersion then builds "12.05" from "1x205" in the second header.
TEST_F(SnmpTemplateHeaders, FirmwareObjectMissingOrEmptyFallsBackToHeaders)
{
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty reply" : "failed request");
        agent_ = FakeAgent{};
        if (empty) agent_.Script(kFirmwareOid, {Text("")});
        agent_.Script(kHeaderCountOid, {Count(3)});
        agent_.Script(kNextHeaderOid, {Bytes(Header(0x0601)), Bytes(Header(0x0101, "1x205")), Bytes(Header(0x0101)),
                                       Bytes(kEndOfList)});
        CStatus_snmp& status = Make(1);
        std::string version = "Main ";
        EXPECT_EQ(-1, status.QueryFirmwareVersion(&version));
        EXPECT_EQ("12.05", version) << "the header form replaces the string";
    }
}

} // namespace
} // namespace snmptest

namespace snmptest {
namespace {

// The same page-count identifier in two forms: as the 13 numbers passed to GetMIBData, and as the
// dotted text the agent records for each request.
const std::vector<uint32_t> kPageCountId = {1, 3, 6, 1, 2, 1, 43, 10, 2, 1, 4, 1, 1};
const std::string kPageCountOid = "1.3.6.1.2.1.43.10.2.1.4.1.1";

// One retry scenario: the try count passed to Make, the number of failures queued before one
// success, and the calls and result expected.
struct RetryCase {
    const char* name;
    int tryCount;
    int failuresFirst; // failed attempts before a success; -1: never succeeds
    int expectedCalls;
    int32_t expectedResult;
};
void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class SnmpGetMibData : public SnmpStatusTest, public ::testing::WithParamInterface<RetryCase> {};

// The number of attempts is the try count but at least one, and it stops at the first success. A
// success writes a 4-byte integer, so read goes to 4. Any failure sets read to 0 even though it
// started at 99.
TEST_P(SnmpGetMibData, AttemptsUpToTheTryCountOfTheSettings)
{
    const RetryCase& c = GetParam();
    std::vector<FakeReply> sequence;
    if (c.failuresFirst < 0) {
        sequence.push_back(Fail());
    } else {
        for (int i = 0; i < c.failuresFirst; ++i) sequence.push_back(Fail());
        sequence.push_back(Integer(7));
    }
    agent_.Script(kPageCountOid, sequence);
    CStatus_snmp& status = Make(c.tryCount);

    uint8_t buffer[4] = {};
    uint16_t read = 99;
    EXPECT_EQ(c.expectedResult, status.GetMIBData(kAddress, kPageCountId.data(), 13, buffer, 4, &read));
    EXPECT_EQ(c.expectedCalls, agent_.CallsOf(kPageCountOid));
    EXPECT_EQ(1, agent_.initCalls) << "one context per value, however many attempts";
    EXPECT_EQ(c.expectedResult == -1 ? 4 : 0, read);
}

// Zero tries still make one attempt. One try with one failure never reaches the success queued
// after it. Three tries with two failures succeed on the third call.
INSTANTIATE_TEST_SUITE_P(
    Table, SnmpGetMibData,
    ::testing::Values(RetryCase{"TwoTriesAllFail", 2, -1, 2, 303}, RetryCase{"ZeroTriesStillOneAttempt", 0, -1, 1, 303},
                      RetryCase{"OneTryOneFailure", 1, 1, 1, 303}, RetryCase{"ThreeTriesTwoFailures", 3, 2, 3, -1},
                      RetryCase{"TwoTriesFirstSucceeds", 2, 0, 1, -1}, RetryCase{"FiveTriesAllFail", 5, -1, 5, 303}),
    [](const auto& info) { return std::string(info.param.name); });

// The try count is set after the object is made and still applies to it, and -3 is treated like 0:
// one attempt.
TEST_F(SnmpGetMibData, NegativeTryCountStillMakesOneAttempt)
{
    agent_.Script(kPageCountOid, {Fail()});
    CStatus_snmp& status = Make();
    CStatus_snmp::SetMibTryCount(-3);
    uint8_t buffer[4];
    uint16_t read = 0;
    EXPECT_EQ(303, status.GetMIBData(kAddress, kPageCountId.data(), 13, buffer, 4, &read));
    EXPECT_EQ(1, agent_.CallsOf(kPageCountOid));
}

// Constructing the object directly, outside the fixture's Make, sets the static count back to 2
// even though 9 was set just before. The failure is then tried twice.
TEST_F(SnmpGetMibData, TryCountWithoutSettingsFileIsTwo)
{
    agent_.Script(kPageCountOid, {Fail()});
    CStatus_snmp::SetMibTryCount(9);
    CStatus_snmp status(kAddress, std::make_unique<FakeBinding>(agent_));
    EXPECT_EQ(2, CStatus_snmp::MibTryCount());
    uint8_t buffer[4];
    uint16_t read = 0;
    EXPECT_EQ(303, status.GetMIBData(kAddress, kPageCountId.data(), 13, buffer, 4, &read));
    EXPECT_EQ(2, agent_.CallsOf(kPageCountOid));
}

// Whatever the cause lines of earlier tests of this process left behind.
void ForgetNotedCauses()
{
    // Reports whatever earlier tests noted and throws the output away, so that the next
    // NotedCauses call shows only lines noted after this point.
    testing::internal::CaptureStderr();
    platform::ReportNotedCauses();
    (void)testing::internal::GetCapturedStderr();
}

// Returns what ReportNotedCauses writes to stderr.
std::string NotedCauses()
{
    testing::internal::CaptureStderr();
    platform::ReportNotedCauses();
    return testing::internal::GetCapturedStderr();
}

// The library's answer of every failed attempt, and the line a failed run then says
// (the system image gives the library's default port 161 and 1000 ms).
TEST_F(SnmpGetMibData, EveryFailedRequestNamesWhatThePrinterAnswered)
{
    // The common start of each expected line: the address and the library's default port 161.
    const std::string what = std::string("Zentag: SNMP request to ") + kAddress + " port 161: ";
    // Answers above 0x100 carry the printer's error status in the low byte. For example, 0x105
    // gives status 5 (genErr), 0x112 gives 18, and 0x113 gives 19, which has no name in the line.
    // Answer 4 gives a line without a number.
    const struct {
        int answer;
        std::string line; // empty: none
    } cases[] = {
        {3, what + "no answer within 1000 ms\n"},
        {9, what + "port unreachable (nothing listens there)\n"},
        {14, what + "the system's firewall does not let the request out (Operation not permitted)\n"},
        {5, what + "the printer has no object " + kPageCountOid + " (noSuchObject)\n"},
        {12, what + "the printer has no instance " + kPageCountOid + " (noSuchInstance)\n"},
        {13, what + "the printer has nothing at " + kPageCountOid + " (endOfMibView)\n"},
        {6, what + "the printer answered for another object than " + kPageCountOid + "\n"},
        {7, what + "the printer's value of " + kPageCountOid + " does not fit its type\n"},
        {0x105, what + "the printer answered " + kPageCountOid + " with genErr (error status 5)\n"},
        {0x102, what + "the printer answered " + kPageCountOid + " with noSuchName (error status 2)\n"},
        {0x112, what + "the printer answered " + kPageCountOid + " with inconsistentName (error status 18)\n"},
        {0x113, what + "the printer answered " + kPageCountOid + " with error status 19\n"},
        {4, what + "the printer answered " + kPageCountOid + " with an error status\n"},
        {1, ""}, // records the library refused: the program's own fault, logged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ForgetNotedCauses();
        // The first field of the reply is the library's answer for the failed attempt.
        agent_.Script(kPageCountOid, {FakeReply{c.answer, 0, 0, {}, -1}});
        CStatus_snmp& status = Make(2);
        uint8_t buffer[4] = {};
        uint16_t read = 0;
        EXPECT_EQ(303, status.GetMIBData(kAddress, kPageCountId.data(), 13, buffer, 4, &read));
        EXPECT_EQ(NotedCauses(), c.line);
    }
}

// Reads the status object gets over are no cause of a run's failure; a status block
// of the wrong size is.
TEST_F(SnmpGetMibData, OnlyFailuresThatStandAreNoted)
{
    // The failed login-mode read still ends with -1, and the failed file-status read is bridged by
    // the status block, so neither is noted. Only the 31-byte status block, which makes
    // QueryTrStatus fail with 300, produces a line, and that line gives its size.
    ForgetNotedCauses();
    agent_.Script(Private(".3.3.9.1.46.1.1.0"), {FakeReply{5, 0, 0, {}, -1}});
    agent_.Script(Private(".3.3.9.1.6.3.0"), {FakeReply{5, 0, 0, {}, -1}});
    agent_.Script(Private(".3.3.9.1.6.1.0"), {Bytes(std::vector<uint8_t>(31, 0x80))});
    CStatus_snmp& status = Make(2);
    int mode = 0;
    EXPECT_EQ(-1, status.QueryHttpLoginMode(&mode));
    EXPECT_EQ(NotedCauses(), "");
    uint8_t block[32] = {};
    EXPECT_EQ(300, status.QueryTrStatus(block));
    EXPECT_EQ(NotedCauses(), std::string("Zentag: SNMP request to ") + kAddress +
                                 " port 161: the printer's status block " + Private(".3.3.9.1.6.1.0") +
                                 " has 31 bytes, not 32\n");
}

// A reply, the buffer size offered, and the result, read count and leading buffer bytes expected.
struct DecodeCase {
    const char* name;
    FakeReply reply;
    uint16_t size;
    int32_t expectedResult;
    uint16_t expectedRead;
    std::vector<uint8_t> expectedStart; // the buffer's first bytes afterwards
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class SnmpGetMibDataDecoding : public SnmpStatusTest, public ::testing::WithParamInterface<DecodeCase> {};

// The 600-byte buffer is filled with 0xEE. Bytes from read up to size must be zero, and the byte
// at size must still be 0xEE. This shows that the call zeroes only the space it was given.
TEST_P(SnmpGetMibDataDecoding, ReplyTypeDecidesWhereTheBytesComeFrom)
{
    const DecodeCase& c = GetParam();
    agent_.Script(kPageCountOid, {c.reply});
    CStatus_snmp& status = Make(1);

    std::array<uint8_t, 600> buffer;
    buffer.fill(0xEE);
    uint16_t read = 0;
    EXPECT_EQ(c.expectedResult, status.GetMIBData(kAddress, kPageCountId.data(), 13, buffer.data(), c.size, &read));
    EXPECT_EQ(c.expectedRead, read);
    ASSERT_LE(c.expectedStart.size(), buffer.size());
    EXPECT_EQ(c.expectedStart, std::vector<uint8_t>(buffer.begin(), buffer.begin() + c.expectedStart.size()));
    // Zeroed over `size`, untouched past it.
    for (size_t i = c.expectedRead; i < c.size; ++i) ASSERT_EQ(0, buffer[i]) << "byte " << i;
    EXPECT_EQ(0xEE, buffer[c.size]) << "written past the buffer's size";
}

// Bytes 1, 2, 3 and so on, so that a cut or shifted copy is easy to spot.
std::vector<uint8_t> Counting(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i + 1);
    return v;
}

// Integers are written as 4 little-endian bytes: 0x01020304 becomes 04 03 02 01, and -2 becomes FE
// FF FF FF. Types 65 and 1 are read the same way, and an integer reply ignores its value buffer.
// If fewer than 4 bytes are offered, the result is 300 with read at 0. An IP address (type 64)
// needs 4 bytes. Strings, and type 66, are copied and cut to size, so 40 bytes become 32 and a
// gauge becomes 9 8.
INSTANTIATE_TEST_SUITE_P(
    Table, SnmpGetMibDataDecoding,
    ::testing::Values(
        DecodeCase{"IntegerLittleEndian", Integer(0x01020304), 4, -1, 4, {0x04, 0x03, 0x02, 0x01}},
        DecodeCase{"NegativeInteger", Integer(-2), 8, -1, 4, {0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        DecodeCase{"Counter32", Integer(-1, 65), 4, -1, 4, {0xFF, 0xFF, 0xFF, 0xFF}},
        DecodeCase{"BooleanAsInteger", Integer(1, 1), 4, -1, 4, {0x01, 0, 0, 0}},
        DecodeCase{
            "IntegerIgnoresValueBuffer", FakeReply{0, 2, 5, {0x11, 0x22, 0x33, 0x44}, -1}, 4, -1, 4, {0x05, 0, 0, 0}},
        DecodeCase{"IntegerIntoTwoBytes", Integer(5), 2, 300, 0, {0, 0}},
        DecodeCase{"IpAddressFromValueBuffer", Bytes({127, 0, 0, 5}, 64), 4, -1, 4, {127, 0, 0, 5}},
        DecodeCase{"IpAddressIntoThreeBytes", Bytes({127, 0, 0, 5}, 64), 3, 300, 0, {0, 0, 0}},
        DecodeCase{"OctetString", Text("abc"), 128, -1, 3, {'a', 'b', 'c', 0}},
        DecodeCase{"OctetStringCutToSize", Bytes(Counting(40)), 32, -1, 32, Counting(32)},
        DecodeCase{"GaugeTakenAsBytes", Bytes({9, 8, 7, 6}, 66), 2, -1, 2, {9, 8}},
        DecodeCase{"EmptyOctetString", Text(""), 16, -1, 0, {0, 0}},
        // A length claim beyond the library's 256-byte buffer is not trusted.
        DecodeCase{"LengthClaimBeyondBuffer", FakeReply{0, 4, 0, Counting(256), 400}, 512, -1, 256, Counting(256)}),
    [](const auto& info) { return std::string(info.param.name); });

// The address given is passed through as is, not the object's own, and the 13 numbers arrive as
// the dotted page-count identifier.
TEST_F(SnmpGetMibData, HandsTheIdentifierAndAddressOverUnchanged)
{
    agent_.Script(kPageCountOid, {Integer(1)});
    CStatus_snmp& status = Make();
    uint8_t buffer[4];
    uint16_t read = 0;
    ASSERT_EQ(-1, status.GetMIBData("printer.local", kPageCountId.data(), 13, buffer, 4, &read));
    ASSERT_EQ(1u, agent_.calls.size());
    EXPECT_EQ(kPageCountOid, agent_.calls[0]);
    EXPECT_EQ("printer.local", agent_.addresses[0]);
}

// Each null argument gives 300 before any request. An unbound library or a null binding gives 114.
// The unbound call sets read to 0 and zeroes the four bytes that held 1 to 4.
TEST_F(SnmpGetMibData, MissingArgumentsAndMissingLibrary)
{
    CStatus_snmp& status = Make();
    uint8_t buffer[4] = {1, 2, 3, 4};
    uint16_t read = 7;
    EXPECT_EQ(300, status.GetMIBData(nullptr, kPageCountId.data(), 13, buffer, 4, &read));
    EXPECT_EQ(300, status.GetMIBData(kAddress, nullptr, 13, buffer, 4, &read));
    EXPECT_EQ(300, status.GetMIBData(kAddress, kPageCountId.data(), 13, nullptr, 4, &read));
    EXPECT_EQ(300, status.GetMIBData(kAddress, kPageCountId.data(), 13, buffer, 4, nullptr));
    EXPECT_TRUE(agent_.calls.empty());

    agent_.bound = false;
    CStatus_snmp unbound(kAddress, std::make_unique<FakeBinding>(agent_));
    EXPECT_EQ(114, unbound.IsSnmpLibReady());
    EXPECT_EQ(114, unbound.GetMIBData(kAddress, kPageCountId.data(), 13, buffer, 4, &read));
    EXPECT_EQ(0, read);
    EXPECT_EQ(std::vector<uint8_t>(4, 0), std::vector<uint8_t>(buffer, buffer + 4));
    EXPECT_TRUE(agent_.calls.empty());

    CStatus_snmp none(kAddress, nullptr);
    EXPECT_EQ(114, none.IsSnmpLibReady());
    EXPECT_EQ(114, none.GetMIBData(kAddress, kPageCountId.data(), 13, buffer, 4, &read));
}

// With the debug switch on: the log lines of one value and the dump of its bytes.
class SnmpGetMibDataLog : public SnmpStatusTest {
protected:
    // Points the program folder at the test root, makes the debug log path be looked up again, and
    // writes a user hive that turns the debug switch on.
    void SetUp() override
    {
        programFolder_ = root_.Path() + "/program/";
        harness::MakeDirectories(programFolder_);
        SetProgramFolderForTesting(&programFolder_);
        ResetDebugLogPathForTesting();
        root_.WriteFile(root_.SystemDir() + "/HKCU.reg", testsupport::DebugOnUserHive());
    }
    // Undoes the folder override and the cached log path so that later tests do not write debug
    // output.
    void TearDown() override
    {
        SetProgramFolderForTesting(nullptr);
        ResetDebugLogPathForTesting();
        SnmpStatusTest::TearDown();
    }
    // Matches a whole line ending in a newline and preceded by a space, so any prefix the log puts
    // in front of the message is allowed.
    bool Logged(const std::string& line) const
    {
        return root_.ReadFile(root_.DebugDir() + "/log.txt").find(" " + line + "\n") != std::string::npos;
    }
    // Collects the contents of each file in the debug folder whose name ends in "_FromMIB.bin".
    // The length check skips a name that is only the suffix.
    std::vector<std::string> Dumps() const
    {
        std::vector<std::string> contents;
        for (const auto& entry : std::filesystem::directory_iterator(root_.DebugDir())) {
            const std::string name = entry.path().filename().string();
            if (name.size() > 12 && name.compare(name.size() - 12, 12, "_FromMIB.bin") == 0)
                contents.push_back(root_.ReadFile(entry.path().string()));
        }
        return contents;
    }
    std::string programFolder_;
};

// The failed first attempt is followed by a success, which is logged as MibActualDoCount 1 against
// a try count of 2. The type-65 value 0x04030201 is dumped as the four little-endian bytes 01 02
// 03 04.
TEST_F(SnmpGetMibDataLog, RetriedValueIsLoggedAndDumped)
{
    agent_.Script(kPageCountOid, {Fail(), Integer(0x04030201, 65)});
    CStatus_snmp& status = Make(2);
    uint8_t buffer[4];
    uint16_t read = 0;
    ASSERT_EQ(-1, status.GetMIBData(kAddress, kPageCountId.data(), 13, buffer, 4, &read));
    EXPECT_TRUE(Logged("CStatus_snmp::GetMIBData Called."));
    EXPECT_TRUE(Logged("m_pfgMain2 - 1.3.6.1.2.1.43.10.2.1.4.1.1"));
    EXPECT_TRUE(Logged("MibTryCount - 2"));
    EXPECT_TRUE(Logged("MibActualDoCount - 1"));
    EXPECT_TRUE(Logged("Read - mess_type = 65, Size = 4"));
    EXPECT_EQ(std::vector<std::string>{std::string("\x01\x02\x03\x04", 4)}, Dumps());
}

// A failed request is logged in hex. A 4-byte integer offered only 2 bytes logs both sizes and
// gives 300, while a string is cut to the 2 bytes and succeeds. With no binding, the 114 result is
// logged as 72, its value in hex.
TEST_F(SnmpGetMibDataLog, FailuresAreLogged)
{
    agent_.Script(kPageCountOid, {Fail()});
    CStatus_snmp& status = Make(1);
    uint8_t buffer[4];
    uint16_t read = 0;
    EXPECT_EQ(303, status.GetMIBData(kAddress, kPageCountId.data(), 13, buffer, 4, &read));
    EXPECT_TRUE(Logged("*ERR: Failed to m_pfgMain2 - ffffffff"));
    agent_.Script(kPageCountOid, {Integer(1)});
    EXPECT_EQ(300, status.GetMIBData(kAddress, kPageCountId.data(), 13, buffer, 2, &read));
    EXPECT_TRUE(Logged("*ERR: Buffer size is not enough. buff=2, size=4"));
    agent_.Script(kPageCountOid, {Text("xyz")});
    EXPECT_EQ(-1, status.GetMIBData(kAddress, kPageCountId.data(), 13, buffer, 2, &read));
    EXPECT_TRUE(Logged("Read - mess_type = MIB_TYPE_STRING, Size = 2"));

    CStatus_snmp none(kAddress, nullptr);
    EXPECT_EQ(114, none.GetMIBData(kAddress, kPageCountId.data(), 13, buffer, 4, &read));
    EXPECT_TRUE(Logged("*ERR: Failed to IsSnmpLibReady - 72"));
}

} // namespace
} // namespace snmptest
