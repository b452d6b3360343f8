// The inside of the SNMP library stand-in: how a reply's variable reaches the
// records.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "tvlsnmp/ReplyDecoder.h"

namespace {

using tvlsnmp::Outcome;

// Wires the value, request and context records together the way StoreReply takes them. The value
// -7 in replyType and integer is a sentinel: a case that expects -7 back is checking that
// StoreReply left that field alone.
struct Records {
    std::array<uint8_t, 257> buffer{}; // one guard byte past the capacity
    TvlSnmpValue value{};
    TvlSnmpRequest request{};
    TvlSnmpContext context{};

    explicit Records(uint16_t capacity = 256)
    {
        buffer.fill(0);
        // The guard sits just past the largest capacity, 256. Checking that it still reads 0xEE
        // shows that no write ran past a full buffer.
        buffer[256] = 0xEE;
        value.capacity = capacity;
        value.buffer = buffer.data();
        request.value = &value;
        request.valueType = 5;
        // Both fields start at the same sentinel, so a numeric reply that writes integer can be
        // told apart from one that only writes the buffer.
        context.replyType = -7;
        request.integer = -7;
    }
};

// A variable as net-snmp's parser leaves it.
struct Variable {
    netsnmp_variable_list* list = nullptr;
    // Builds a one-entry varbind list with net-snmp under OID 1.3.6.1.2.1.1.1.0, which has 9
    // sub-identifiers. list stays null if the add fails, and the test asserts against that before
    // it dereferences it.
    Variable(u_char type, const void* value, size_t length)
    {
        const oid name[] = {1, 3, 6, 1, 2, 1, 1, 1, 0};
        snmp_varlist_add_variable(&list, name, 9, type, value, length);
    }
    ~Variable() { snmp_free_varbind(list); }
};

// After the input (type, raw or number, and the capacity given to the value record) come the
// expected outcome, replyType, integer, length and the leading bytes of the buffer.
struct DecodeCase {
    const char* name;
    u_char type;
    std::vector<uint8_t> raw; // the value's bytes as handed to net-snmp
    long number;              // for the integer-like types
    uint16_t capacity;
    Outcome outcome;
    int32_t replyType;
    int32_t integer;
    uint16_t length;
    // Only as many leading buffer bytes as this holds are compared. A trailing 0 proves nothing
    // was written past the stored length.
    std::vector<uint8_t> bufferStart;
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class TvlSnmpReplyDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TvlSnmpReplyDecoding, VariableReachesTheRecords)
{
    const DecodeCase& c = GetParam();
    // The integer-like types are handed to net-snmp as the long in number. Every other type is
    // handed over as the raw bytes.
    const bool numeric =
        c.type == ASN_INTEGER || c.type == ASN_COUNTER || c.type == ASN_GAUGE || c.type == ASN_TIMETICKS;
    Variable v(c.type, numeric ? static_cast<const void*>(&c.number) : c.raw.data(),
               numeric ? sizeof c.number : c.raw.size());
    ASSERT_NE(nullptr, v.list);
    Records r(c.capacity);
    EXPECT_EQ(c.outcome, tvlsnmp::StoreReply(*v.list, r.context, r.request));
    EXPECT_EQ(c.replyType, r.context.replyType);
    EXPECT_EQ(c.integer, r.request.integer);
    EXPECT_EQ(c.length, r.value.length);
    // OctetStringSmallCapacity traced: 10 bytes of 0x42 with capacity 4 gives length 4 and a
    // buffer of 42 42 42 42 followed by 0. GaugeAsFourBytes: 0x01020304 lands as 04 03 02 01, low
    // byte first, and integer stays -7. Counter32High: 0xFFFFFFFE comes back as integer -2, the
    // 32-bit value read as signed.
    EXPECT_EQ(c.bufferStart, std::vector<uint8_t>(r.buffer.begin(), r.buffer.begin() + c.bufferStart.size()));
    // IpAddressOfFiveBytes is refused with BadValue and length stays 0, because an address must be
    // exactly 4 bytes.
    EXPECT_EQ(0xEE, r.buffer[256]);
}

std::vector<uint8_t> Filled(size_t n, uint8_t b) { return std::vector<uint8_t>(n, b); }

INSTANTIATE_TEST_SUITE_P(
    Table, TvlSnmpReplyDecoding,
    ::testing::Values(
        DecodeCase{"Integer", ASN_INTEGER, {}, -5, 256, Outcome::Ok, 2, -5, 0, {0}},
        DecodeCase{"Counter32High", ASN_COUNTER, {}, 0xFFFFFFFEL, 256, Outcome::Ok, 65, -2, 0, {0}},
        DecodeCase{"IpAddress", ASN_IPADDRESS, {127, 0, 0, 9}, 0, 256, Outcome::Ok, 64, -7, 4, {127, 0, 0, 9}},
        DecodeCase{"IpAddressOfFiveBytes", ASN_IPADDRESS, {1, 2, 3, 4, 5}, 0, 256, Outcome::BadValue, -7, -7, 0, {0}},
        DecodeCase{"OctetString", ASN_OCTET_STR, {'h', 'i'}, 0, 256, Outcome::Ok, 4, -7, 2, {'h', 'i', 0}},
        DecodeCase{"OctetStringCutToCapacity", ASN_OCTET_STR, Filled(300, 0x41), 0, 256, Outcome::Ok, 4, -7, 256,
                   Filled(256, 0x41)},
        DecodeCase{"OctetStringSmallCapacity",
                   ASN_OCTET_STR,
                   Filled(10, 0x42),
                   0,
                   4,
                   Outcome::Ok,
                   4,
                   -7,
                   4,
                   {0x42, 0x42, 0x42, 0x42, 0}},
        DecodeCase{"GaugeAsFourBytes", ASN_GAUGE, {}, 0x01020304L, 256, Outcome::Ok, 66, -7, 4, {4, 3, 2, 1}},
        DecodeCase{"TimeTicksAsFourBytes", ASN_TIMETICKS, {}, 100, 256, Outcome::Ok, 67, -7, 4, {100, 0, 0, 0}},
        DecodeCase{"Null", ASN_NULL, {}, 0, 256, Outcome::Ok, 5, -7, 0, {0}},
        DecodeCase{"NoSuchObject", SNMP_NOSUCHOBJECT, {}, 0, 256, Outcome::NoSuchObject, -7, -7, 0, {0}},
        DecodeCase{"NoSuchInstance", SNMP_NOSUCHINSTANCE, {}, 0, 256, Outcome::NoSuchInstance, -7, -7, 0, {0}},
        DecodeCase{"EndOfMibView", SNMP_ENDOFMIBVIEW, {}, 0, 256, Outcome::EndOfMibView, -7, -7, 0, {0}}),
    [](const auto& info) { return std::string(info.param.name); });

// With no value record to write into, StoreReply refuses the call as BadArguments. The reply type
// keeps its sentinel, so nothing was recorded.
TEST(TvlSnmpReplyRecords, MissingValueRecordIsRefused)
{
    long number = 1;
    Variable v(ASN_INTEGER, &number, sizeof number);
    Records r;
    r.request.value = nullptr;
    EXPECT_EQ(Outcome::BadArguments, tvlsnmp::StoreReply(*v.list, r.context, r.request));
    EXPECT_EQ(-7, r.context.replyType);
}

} // namespace
