// The stored template headers over SNMP: the count object, the header loop with its
// waits and limits, and the firmware version formed from the headers.
#include <gtest/gtest.h>

#include "SnmpTestFixture.h"
#include "common/Tq3HeaderInfo.h"

namespace snmptest {
namespace {

// A 128-byte header with its type word and the five bytes at 64..68.
std::vector<uint8_t> Header(uint16_t type, const std::string& at64 = "")
{
    // The header starts with the 0x90 0x80 lead bytes and the series, model and country codes '7'
    // 'E' '0', and has the title "T" at byte 32.
    std::vector<uint8_t> h(128, 0);
    h[0] = 0x90;
    h[1] = 0x80;
    h[2] = '7';
    h[3] = 'E';
    h[4] = '0';
    // The type word is stored little-endian: 0x0600 becomes byte 6 = 0x00 and byte 7 = 0x06.
    h[6] = static_cast<uint8_t>(type & 0xFF);
    h[7] = static_cast<uint8_t>(type >> 8);
    h[32] = 'T';
    // Characters past the fifth are dropped, and unused bytes stay zero, which the firmware cases
    // read as the end of the text.
    for (size_t i = 0; i < at64.size() && i < 5; ++i) h[64 + i] = static_cast<uint8_t>(at64[i]);
    return h;
}

// An all-zero header is the end mark that closes the list.
const std::vector<uint8_t> kEndOfList(128, 0);

// The count goes out as two little-endian bytes, e.g. 257 as {0x01, 0x01}. An Integer reply
// instead of bytes is the case that gives 105 below.
FakeReply Count(uint16_t n) { return Bytes({static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8)}); }

using SnmpTemplateHeaders = SnmpStatusTest;

TEST_F(SnmpTemplateHeaders, ListsEveryHeaderThenSettles)
{
    agent_.Script(kHeaderCountOid, {Count(2)});
    agent_.Script(kNextHeaderOid, {Bytes(Header(0x0600)), Bytes(Header(0x0101)), Bytes(kEndOfList)});
    CStatus_snmp& status = Make();
    // The vector starts with five entries so the test shows the query replaces its contents,
    // leaving exactly the two listed.
    std::vector<Tq3HeaderInfo> headers(5);
    EXPECT_EQ(-1, status.QueryTq3Headers(&headers));
    ASSERT_EQ(2u, headers.size());
    EXPECT_EQ(0x0600, headers[0].type);
    EXPECT_EQ(0x0101, headers[1].type);
    EXPECT_EQ('7', headers[1].series);
    EXPECT_EQ("T", headers[1].Title());
    // There is one 200 ms wait per header read, three reads counting the end mark, and then a
    // single 4000 ms wait.
    EXPECT_EQ((std::vector<uint32_t>{200, 200, 200, 4000}), clock_.Sleeps());
    EXPECT_EQ(1, agent_.CallsOf(kHeaderCountOid));
}

TEST_F(SnmpTemplateHeaders, NoStoredHeaders)
{
    agent_.Script(kHeaderCountOid, {Count(0)});
    // Even with a count of zero, one header read is made, and it returns the end mark.
    agent_.Script(kNextHeaderOid, {Bytes(kEndOfList)});
    CStatus_snmp& status = Make();
    std::vector<Tq3HeaderInfo> headers;
    EXPECT_EQ(-1, status.QueryTq3Headers(&headers));
    EXPECT_TRUE(headers.empty());
    EXPECT_EQ(1, agent_.CallsOf(kNextHeaderOid));
}

TEST_F(SnmpTemplateHeaders, CountAsIntegerMeansThePrinterDoesNotListHeaders)
{
    agent_.Script(kHeaderCountOid, {Integer(2)});
    agent_.Script(kStatusOid, {Bytes(StatusBytes())});
    CStatus_snmp& status = Make();
    int32_t state = 0;
    ASSERT_EQ(-1, status.QueryStatus(&state));
    std::vector<Tq3HeaderInfo> headers;
    EXPECT_EQ(105, status.QueryTq3Headers(&headers));
    // The status is already cached from QueryStatus, so a second call on the status object proves
    // the cache was cleared.
    EXPECT_EQ(2, agent_.CallsOf(kStatusOid)) << "the cache is dropped and the status read anew";
    EXPECT_EQ(0, agent_.CallsOf(kNextHeaderOid));
}

TEST_F(SnmpTemplateHeaders, CountAndStatusFailingGiveTheStatusResult)
{
    // Nothing is scripted, so the count and the status read both fail, and 303 is the status
    // read's result.
    CStatus_snmp& status = Make(1);
    std::vector<Tq3HeaderInfo> headers;
    EXPECT_EQ(303, status.QueryTq3Headers(&headers));
}

// Three headers are announced but only two come. Passes repeat until a budget of (count + 3) x 10
// s runs out, here 60 s, checked to within one second, and the result is 300.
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

TEST_F(SnmpTemplateHeaders, CountAboveWhatAPrinterStoresIsRefusedAtOnce)
{
    for (uint16_t count : {uint16_t{257}, uint16_t{0xFFFF}}) {
        SCOPED_TRACE(count);
        // The agent is reset so call counts start at zero for each count, and Make replaces the
        // previous status object.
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

// 256 is the largest count accepted, and its budget is (256 + 3) x 10 s = 2590 s.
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

TEST_F(SnmpTemplateHeaders, FailuresInARowCarryOverToTheNextPass)
{
    agent_.Script(kHeaderCountOid, {Count(1)});
    // The run of failures is not reset between passes, so one failure in the second pass ends it.
    // The third pass then gets the header and the end mark, which makes 3 count reads and 11 + 2 =
    // 13 header reads.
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

TEST_F(SnmpTemplateHeaders, ShortHeaderEndsTheList)
{
    agent_.Script(kHeaderCountOid, {Count(1)});
    // A four-byte reply, shorter than the 128-byte header, ends the list as the end mark would,
    // and the first header is kept.
    agent_.Script(kNextHeaderOid, {Bytes(Header(0x0101)), Bytes({0x90, 0x80, '7', 'E'})});
    CStatus_snmp& status = Make();
    std::vector<Tq3HeaderInfo> headers;
    EXPECT_EQ(-1, status.QueryTq3Headers(&headers));
    EXPECT_EQ(1u, headers.size());
    EXPECT_EQ(2, agent_.CallsOf(kNextHeaderOid));
}

// One firmware case: the types of the first two headers, the text at 64 in the second, and the
// expected result and version string.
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

// The version comes from the second header's bytes 64..68 when the first header's type is 0x0601
// or the second's is 0x0600 or 0x0610. Byte 65 is skipped, so "1x234" gives 64 and 66, a dot, then
// 67 and 68, which is "12.34". A zero byte stops the text, so "1x2" gives "12." and an empty text
// gives "". With no matching type the result is 110 and the string is left unchanged.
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

INSTANTIATE_TEST_SUITE_P(Table, SnmpFirmwareFromHeaders,
                         ::testing::Values(FromHeadersCase{"FirstIsProgram", 0x0601, 0x0101, "1x234", -1, "12.34"},
                                           FromHeadersCase{"SecondIs0600", 0x0101, 0x0600, "1x234", -1, "12.34"},
                                           FromHeadersCase{"SecondIs0610", 0x0101, 0x0610, "9x876", -1, "98.76"},
                                           FromHeadersCase{"ZeroAtByte67", 0x0601, 0x0101, "1x2", -1, "12."},
                                           FromHeadersCase{"ZeroAtByte64", 0x0601, 0x0101, "", -1, ""},
                                           FromHeadersCase{"NoProgramHeader", 0x0101, 0x0101, "1x234", 110, "old"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SnmpTemplateHeaders, FirmwareFromFewerThanThreeHeadersIsZero)
{
    agent_.Script(kHeaderCountOid, {Count(2)});
    agent_.Script(kNextHeaderOid, {Bytes(Header(0x0601)), Bytes(Header(0x0600, "1x234")), Bytes(kEndOfList)});
    CStatus_snmp& status = Make();
    std::string version = "old";
    // With only two headers listed, the result is 0 and the string keeps its old value.
    EXPECT_EQ(0, status.QueryFirmwareVersionFromTq3(&version));
    EXPECT_EQ("old", version);
}

TEST_F(SnmpTemplateHeaders, FirmwareObjectMissingOrEmptyFallsBackToHeaders)
{
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty reply" : "failed request");
        agent_ = FakeAgent{};
        // Without this script the firmware request fails, and with it the reply is empty text.
        // Both lead to the header fallback.
        if (empty) agent_.Script(kFirmwareOid, {Text("")});
        agent_.Script(kHeaderCountOid, {Count(3)});
        agent_.Script(kNextHeaderOid, {Bytes(Header(0x0601)), Bytes(Header(0x0101, "1x205")), Bytes(Header(0x0101)),
                                       Bytes(kEndOfList)});
        CStatus_snmp& status = Make(1);
        std::string version = "Main ";
        // The header form "1x205" gives "12.05" and overwrites the preset "Main " instead of
        // adding to it.
        EXPECT_EQ(-1, status.QueryFirmwareVersion(&version));
        EXPECT_EQ("12.05", version) << "the header form replaces the string";
    }
}

} // namespace
} // namespace snmptest
