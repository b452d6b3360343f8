// GetMIBData: the attempts it makes, how each reply type reaches the caller's buffer,
// and the records it hands to the library.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "common/DebugLog.h"
#include "common/ProgramFolder.h"

#include "ProgramTestRoot.h"
#include "SnmpTestFixture.h"

namespace snmptest {
namespace {

// The page-count identifier as 13 numbers, the length passed to every GetMIBData call.
// kPageCountOid is the same identifier in dotted form, the key the fake agent scripts replies and
// counts calls by.
const std::vector<uint32_t> kPageCountId = {1, 3, 6, 1, 2, 1, 43, 10, 2, 1, 4, 1, 1};
const std::string kPageCountOid = "1.3.6.1.2.1.43.10.2.1.4.1.1";

// One row of the retry table: the try count set, how the scripted agent answers, and the number of
// agent calls and the result expected.
struct RetryCase {
    const char* name;
    int tryCount;
    int failuresFirst; // failed attempts before a success; -1: never succeeds
    int expectedCalls;
    int32_t expectedResult;
};
void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class SnmpGetMibData : public SnmpStatusTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(SnmpGetMibData, AttemptsUpToTheTryCountOfTheSettings)
{
    const RetryCase& c = GetParam();
    std::vector<FakeReply> sequence;
    // A single Fail() stands for "never succeeds". FiveTriesAllFail expects 5 calls from this
    // one-entry script, so calls past the script's end must fail too.
    if (c.failuresFirst < 0) {
        sequence.push_back(Fail());
    } else {
        for (int i = 0; i < c.failuresFirst; ++i) sequence.push_back(Fail());
        // The Integer(7) after the failures is the success. For example, ThreeTriesTwoFailures
        // scripts Fail, Fail, Integer(7) and expects three calls and result -1.
        sequence.push_back(Integer(7));
    }
    agent_.Script(kPageCountOid, sequence);
    CStatus_snmp& status = Make(c.tryCount);

    uint8_t buffer[4] = {};
    // read starts at 99 so the check below shows that GetMIBData sets it either way: 4 after a
    // success, 0 after the 303 cases.
    uint16_t read = 99;
    EXPECT_EQ(c.expectedResult, status.GetMIBData(kAddress, kPageCountId.data(), 13, buffer, 4, &read));
    EXPECT_EQ(c.expectedCalls, agent_.CallsOf(kPageCountOid));
    EXPECT_EQ(1, agent_.initCalls) << "one context per value, however many attempts";
    EXPECT_EQ(c.expectedResult == -1 ? 4 : 0, read);
}

// Zero tries still make one call (ZeroTriesStillOneAttempt). OneTryOneFailure never reaches the
// Integer(7) queued after its single failure, so it gives 303 after one call.
INSTANTIATE_TEST_SUITE_P(
    Table, SnmpGetMibData,
    ::testing::Values(RetryCase{"TwoTriesAllFail", 2, -1, 2, 303}, RetryCase{"ZeroTriesStillOneAttempt", 0, -1, 1, 303},
                      RetryCase{"OneTryOneFailure", 1, 1, 1, 303}, RetryCase{"ThreeTriesTwoFailures", 3, 2, 3, -1},
                      RetryCase{"TwoTriesFirstSucceeds", 2, 0, 1, -1}, RetryCase{"FiveTriesAllFail", 5, -1, 5, 303}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SnmpGetMibData, NegativeTryCountStillMakesOneAttempt)
{
    agent_.Script(kPageCountOid, {Fail()});
    CStatus_snmp& status = Make();
    // The count is set after Make, so -3 is the value in force for the call. Like zero, a negative
    // count still yields exactly one agent call.
    CStatus_snmp::SetMibTryCount(-3);
    uint8_t buffer[4];
    uint16_t read = 0;
    EXPECT_EQ(303, status.GetMIBData(kAddress, kPageCountId.data(), 13, buffer, 4, &read));
    EXPECT_EQ(1, agent_.CallsOf(kPageCountOid));
}

TEST_F(SnmpGetMibData, TryCountWithoutSettingsFileIsTwo)
{
    agent_.Script(kPageCountOid, {Fail()});
    // The 9 set here does not survive. Building the object without a settings file leaves
    // MibTryCount at 2, and two calls follow.
    CStatus_snmp::SetMibTryCount(9);
    CStatus_snmp status(kAddress, std::make_unique<FakeBinding>(agent_));
    EXPECT_EQ(2, CStatus_snmp::MibTryCount());
    uint8_t buffer[4];
    uint16_t read = 0;
    EXPECT_EQ(303, status.GetMIBData(kAddress, kPageCountId.data(), 13, buffer, 4, &read));
    EXPECT_EQ(2, agent_.CallsOf(kPageCountOid));
}

// One reply and the buffer size offered to it. expectedStart lists the first bytes to compare; in
// the failure rows these are the zeros the buffer is cleared to.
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

TEST_P(SnmpGetMibDataDecoding, ReplyTypeDecidesWhereTheBytesComeFrom)
{
    const DecodeCase& c = GetParam();
    agent_.Script(kPageCountOid, {c.reply});
    CStatus_snmp& status = Make(1);

    // The buffer is 600 bytes filled with 0xEE, larger than every size in the table (512 at most).
    // Zeros show which bytes were cleared, and the byte at index size shows whether anything was
    // written past it.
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

// Returns the bytes 1, 2, 3 … n, which wrap after 255: Counting(256) ends with 0. A cut anywhere
// in such a run shows in the comparison.
std::vector<uint8_t> Counting(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i + 1);
    return v;
}

// Integer(0x01020304) lands least significant byte first as 04 03 02 01. Integer(-2) into 8 bytes
// fills four with FE FF FF FF and zeroes the rest. An integer reply takes its number (5), not the
// value bytes. An integer or address reply offered fewer than 4 bytes gives 300 and a zeroed
// buffer. Byte replies are cut to size: 40 counting bytes into 32 gives 32. A length claim of 400
// yields only 256 bytes.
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

TEST_F(SnmpGetMibData, HandsTheIdentifierAndAddressOverUnchanged)
{
    agent_.Script(kPageCountOid, {Integer(1)});
    CStatus_snmp& status = Make();
    uint8_t buffer[4];
    uint16_t read = 0;
    // A host name rather than a dotted address is passed on as given, and the identifier reaches
    // the agent as the dotted string.
    ASSERT_EQ(-1, status.GetMIBData("printer.local", kPageCountId.data(), 13, buffer, 4, &read));
    ASSERT_EQ(1u, agent_.calls.size());
    EXPECT_EQ(kPageCountOid, agent_.calls[0]);
    EXPECT_EQ("printer.local", agent_.addresses[0]);
}

TEST_F(SnmpGetMibData, MissingArgumentsAndMissingLibrary)
{
    CStatus_snmp& status = Make();
    uint8_t buffer[4] = {1, 2, 3, 4};
    uint16_t read = 7;
    // Each null argument gives 300 before the agent is ever asked, as the empty call list below
    // confirms.
    EXPECT_EQ(300, status.GetMIBData(nullptr, kPageCountId.data(), 13, buffer, 4, &read));
    EXPECT_EQ(300, status.GetMIBData(kAddress, nullptr, 13, buffer, 4, &read));
    EXPECT_EQ(300, status.GetMIBData(kAddress, kPageCountId.data(), 13, nullptr, 4, &read));
    EXPECT_EQ(300, status.GetMIBData(kAddress, kPageCountId.data(), 13, buffer, 4, nullptr));
    EXPECT_TRUE(agent_.calls.empty());

    // With the binding reporting no library, IsSnmpLibReady and GetMIBData both give 114.
    // GetMIBData still clears the buffer, which held 1 2 3 4, and sets read to 0.
    agent_.bound = false;
    CStatus_snmp unbound(kAddress, std::make_unique<FakeBinding>(agent_));
    EXPECT_EQ(114, unbound.IsSnmpLibReady());
    EXPECT_EQ(114, unbound.GetMIBData(kAddress, kPageCountId.data(), 13, buffer, 4, &read));
    EXPECT_EQ(0, read);
    EXPECT_EQ(std::vector<uint8_t>(4, 0), std::vector<uint8_t>(buffer, buffer + 4));
    EXPECT_TRUE(agent_.calls.empty());

    // A null binding is reported as 114 in the same way as an unbound one.
    CStatus_snmp none(kAddress, nullptr);
    EXPECT_EQ(114, none.IsSnmpLibReady());
    EXPECT_EQ(114, none.GetMIBData(kAddress, kPageCountId.data(), 13, buffer, 4, &read));
}

// With the debug switch on: the log lines of one value and the dump of its bytes.
class SnmpGetMibDataLog : public SnmpStatusTest {
protected:
    // Points the program folder at a fresh folder under the test root and resets the log path so
    // it is looked up again. The user hive written here turns the debug switch on.
    void SetUp() override
    {
        programFolder_ = root_.Path() + "/program/";
        harness::MakeDirectories(programFolder_);
        SetProgramFolderForTesting(&programFolder_);
        ResetDebugLogPathForTesting();
        root_.WriteFile(root_.SystemDir() + "/HKCU.reg", testsupport::DebugOnUserHive());
    }
    void TearDown() override
    {
        // Undoes both overrides before the base teardown, so later tests get the normal folder and
        // log path.
        SetProgramFolderForTesting(nullptr);
        ResetDebugLogPathForTesting();
        SnmpStatusTest::TearDown();
    }
    bool Logged(const std::string& line) const
    {
        // Matches a whole logged message: a space before it and CRLF right after. A longer message
        // that only starts with the text does not count.
        return root_.ReadFile(root_.DebugDir() + "/log.txt").find(" " + line + "\r\n") != std::string::npos;
    }
    std::vector<std::string> Dumps() const
    {
        std::vector<std::string> contents;
        for (const auto& entry : std::filesystem::directory_iterator(root_.DebugDir())) {
            const std::string name = entry.path().filename().string();
            // Keeps the contents of every file whose name ends in _FromMIB.bin. The size check
            // keeps compare within the name.
            if (name.size() > 12 && name.compare(name.size() - 12, 12, "_FromMIB.bin") == 0)
                contents.push_back(root_.ReadFile(entry.path().string()));
        }
        return contents;
    }
    std::string programFolder_;
};

TEST_F(SnmpGetMibDataLog, RetriedValueIsLoggedAndDumped)
{
    // The first attempt fails and the second returns 0x04030201 as type 65. The single dump then
    // holds 01 02 03 04, least significant byte first.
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

TEST_F(SnmpGetMibDataLog, FailuresAreLogged)
{
    agent_.Script(kPageCountOid, {Fail()});
    CStatus_snmp& status = Make(1);
    uint8_t buffer[4];
    uint16_t read = 0;
    EXPECT_EQ(303, status.GetMIBData(kAddress, kPageCountId.data(), 13, buffer, 4, &read));
    EXPECT_TRUE(Logged("*ERR: Failed to m_pfgMain2 - ffffffff"));
    agent_.Script(kPageCountOid, {Integer(1)});
    // A 4-byte integer offered only 2 bytes gives 300 and logs both sizes. A string offered the
    // same 2 bytes is cut instead and succeeds.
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
