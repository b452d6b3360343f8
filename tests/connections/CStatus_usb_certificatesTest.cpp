// The certificate commands of the USB status object against a scripted port: the
// bytes of each command, how list replies become names and validity periods, the
// removal by index, the upload result, and the refusals before the printer is asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LogLines.h"
#include "UsbStatusFixture.h"
#include "connections/CStatus_usb.h"

namespace usbtest {
namespace {

using Bytes = std::vector<uint8_t>;

// ESC i X 9 1, 02 00, 00, op.
Bytes Command(uint8_t op) { return {0x1B, 0x69, 0x58, 0x39, 0x31, 0x02, 0x00, 0x00, op}; }
// ESC i X 9 1, 03 00, 00, op, index.
Bytes Removal(uint8_t op, uint8_t index) { return {0x1B, 0x69, 0x58, 0x39, 0x31, 0x03, 0x00, 0x00, op, index}; }

// A list reply: the 16-bit little-endian length, then the body.
Bytes ListReply(const std::string& body)
{
    // Length is 16-bit little-endian, so a 10-byte body starts 0x0A, 0x00.
    Bytes reply(2 + body.size());
    reply[0] = static_cast<uint8_t>(body.size() & 0xFF);
    reply[1] = static_cast<uint8_t>(body.size() >> 8);
    std::copy(body.begin(), body.end(), reply.begin() + 2);
    return reply;
}

// The body of `n` certificates named C0, C1, ... valid to 2024/12/31.
std::string Certificates(int n)
{
    std::string body;
    for (int i = 0; i < n; ++i) {
        if (i > 0) body += ',';
        // Five fields per certificate, and the separator between certificates is also a comma, so
        // the parser sees one flat run of fields grouped by five.
        body += "C" + std::to_string(i) + ",0," + std::string("\x7C\x00", 2) + ",\x0B,\x1F";
    }
    return body;
}

class CStatus_usb_certificatesTest : public UsbStatusFixture {
protected:
    void SetUp() override
    {
        // The debug log is on so Logged can check the error lines.
        UsbStatusFixture::SetUp();
        AddQueue(kQueue, "USB001");
        EnableDebugLog();
    }

    bool Logged(const std::string& line) const { return testsupport::LogHasMessage(DebugLog(), line); }
};

// ---------------------------------------------------------------------------
// The commands on the wire

TEST_F(CStatus_usb_certificatesTest, EachOperationSendsItsCommand)
{
    using Call = std::function<int32_t(CStatus_usb&)>;
    // Each wrapper keeps its outputs local so rows of different calls share one shape.
    const Call clientList = [](CStatus_usb& s) {
        int count = -1;
        std::vector<std::string> names, validity;
        return s.QueryClientCertificates(&count, &names, &validity);
    };
    const Call caList = [](CStatus_usb& s) {
        int count = -1;
        std::vector<std::string> names, validity;
        return s.QueryCaCertificates(&count, &names, &validity);
    };
    const Call clientResult = [](CStatus_usb& s) {
        int result = -1;
        return s.QueryClientCertificateStatus(&result);
    };
    const Call caResult = [](CStatus_usb& s) {
        int result = -1;
        return s.QueryCaCertificateStatus(&result);
    };
    struct Row {
        const char* name;
        Call call;
        std::vector<Bytes> replies;
        std::vector<Bytes> writes;
    };
    // Listing sends 0x10 (client) or 0x60 (CA). "*" removes all with one 0x15/0x66 command and no
    // listing. An index first lists, then sends the removal op with the index byte. Upload results
    // use 0x32/0x65.
    const Row kRows[] = {
        {"client list", clientList, {ListReply("")}, {Command(0x10)}},
        {"CA list", caList, {ListReply("")}, {Command(0x60)}},
        {"all client certificates", [](CStatus_usb& s) { return s.RemoveClientCertificate("*"); }, {}, {Command(0x15)}},
        {"all CA certificates", [](CStatus_usb& s) { return s.RemoveCaCertificate("*"); }, {}, {Command(0x66)}},
        {"client certificate 1",
         [](CStatus_usb& s) { return s.RemoveClientCertificate("1"); },
         {ListReply(Certificates(2))},
         {Command(0x10), Removal(0x11, 0x01)}},
        {"CA certificate 0",
         [](CStatus_usb& s) { return s.RemoveCaCertificate("0"); },
         {ListReply(Certificates(1))},
         {Command(0x60), Removal(0x61, 0x00)}},
        {"client upload result", clientResult, {{0x58, 0x32, 0x00, 0x00}}, {Command(0x32)}},
        {"CA upload result", caResult, {{0x58, 0x65, 0x00, 0x00}}, {Command(0x65)}},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        Forget();
        Script(row.replies);
        auto status = MakeStatus();
        EXPECT_EQ(row.call(*status), -1);
        EXPECT_EQ(usb_.writes, row.writes);
        // One open per operation, even when two commands are sent.
        EXPECT_EQ(usb_.opens, 1);
        EXPECT_GE(usb_.closes, 1);
    }
}

// ---------------------------------------------------------------------------
// List replies

TEST_F(CStatus_usb_certificatesTest, ListRepliesGiveNamesAndValidityPeriods)
{
    // Year is a 16-bit little-endian value plus 1900 (0x7C = 124 gives 2024), month is the byte
    // plus one (0x0B gives 12), and day is taken as is (0x1F = 31).
    const std::string date = std::string("\x7C\x00", 2) + ",\x0B,\x1F"; // 2024/12/31
    struct Row {
        const char* name;
        std::vector<Bytes> replies;
        int count;
        std::vector<std::string> names;
        std::vector<std::string> validity;
    };
    Bytes shortReply = ListReply("A,0," + date + ",B,0,");
    // The length announces 40 bytes but fewer come, so only "A,0,date" forms a group, and the
    // partial "B,0," is dropped.
    shortReply[0] = 40; // announces more than comes
    // The second field's content is ignored ("x"), and empty fields count. A short year "\x7C"
    // reads as 124, and an empty month as 0 + 1 = 1. FF FF gives 65535 + 1900 = 67435, while 0xFF
    // as a month is -1 + 1 = 0, and day 0xF6 is -10. Four fields give count 0.
    const Row kRows[] = {
        {"one certificate", {ListReply("ABC,x," + date)}, 1, {"ABC"}, {"2024/12/31"}},
        {"eleven fields: the eleventh is left over",
         {ListReply("A,0," + date + ",B,0," + std::string("\x7D\x00", 2) + std::string(",\x00,\x01,C", 6))},
         2,
         {"A", "B"},
         {"2024/12/31", "2025/1/1"}},
        {"an empty field between two commas counts", {ListReply("A,," + date)}, 1, {"A"}, {"2024/12/31"}},
        {"an empty piece after the last comma does not", {ListReply("A,0," + date + ",")}, 1, {"A"}, {"2024/12/31"}},
        {"a field shorter than its number reads zeros", {ListReply("A,0,\x7C,,\x05")}, 1, {"A"}, {"2024/1/5"}},
        {"month and day are signed, the year is not", {ListReply("A,0,\xFF\xFF,\xFF,\xF6")}, 1, {"A"}, {"67435/0/-10"}},
        {"no complete group of five", {ListReply("A,0," + std::string("\x7C\x00", 2) + ",\x0B")}, 0, {}, {}},
        {"an empty list", {ListReply("")}, 0, {}, {}},
        {"the length in two pieces",
         {{0x0A}, {0x00, 'A', ',', '0', ',', 0x7C, 0x00, ',', 0x0B, ',', 0x1F}},
         1,
         {"A"},
         {"2024/12/31"}},
        {"a reply shorter than announced is split as far as it came", {shortReply}, 1, {"A"}, {"2024/12/31"}},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        Script(row.replies);
        auto status = MakeStatus();
        int count = -1;
        std::vector<std::string> names, validity;
        // Every row succeeds, including empty and short lists.
        ASSERT_EQ(status->QueryClientCertificates(&count, &names, &validity), -1);
        EXPECT_EQ(count, row.count);
        EXPECT_EQ(names, row.names);
        EXPECT_EQ(validity, row.validity);
    }
}

TEST_F(CStatus_usb_certificatesTest, ListsAreAppendedTo)
{
    Script({ListReply(Certificates(1))});
    auto status = MakeStatus();
    int count = 0;
    std::vector<std::string> names = {"kept"}, validity = {"1999/1/1"};
    // Names and validity are appended to, while count reports only the certificates just read: 1,
    // not 2.
    ASSERT_EQ(status->QueryCaCertificates(&count, &names, &validity), -1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "C0"}));
    EXPECT_EQ(validity, (std::vector<std::string>{"1999/1/1", "2024/12/31"}));
}

TEST_F(CStatus_usb_certificatesTest, APrinterThatSendsNoLengthWithinFourQuickReadsHoldsNoCertificates)
{
    // With no length at all the list is empty but the call succeeds.
    Script({});
    auto status = MakeStatus();
    int count = -1;
    std::vector<std::string> names, validity;
    ASSERT_EQ(status->QueryClientCertificates(&count, &names, &validity), -1);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(validity.empty());
    // Exactly four reads that do not wait for their time limit are made before giving up.
    EXPECT_EQ(usb_.readUntilTimeoutAtRead, (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(usb_.readUntilTimeout) << "reads wait for their time limit again afterwards";
}

TEST_F(CStatus_usb_certificatesTest, HalfALengthIsNoList)
{
    // A single length byte is an error, 300, and is logged.
    Script({{0x0A}});
    auto status = MakeStatus();
    int count = -1;
    std::vector<std::string> names, validity;
    EXPECT_EQ(status->QueryClientCertificates(&count, &names, &validity), 300);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(Logged("*ERR: QueryCertificates error: 300."));
}

TEST_F(CStatus_usb_certificatesTest, AFailedListCommandIsTheResult)
{
    auto status = MakeStatus();
    // A failed list write is passed through as 302, and no read follows.
    port_->writeResults = {302};
    int count = -1;
    std::vector<std::string> names, validity;
    EXPECT_EQ(status->QueryCaCertificates(&count, &names, &validity), 302);
    EXPECT_TRUE(usb_.readSizes.empty()) << "nothing is read after a failed command";
    EXPECT_TRUE(Logged("*ERR: QueryCertificates error: 302."));
}

// ---------------------------------------------------------------------------
// Removal by index

TEST_F(CStatus_usb_certificatesTest, RemovalByIndexNamesOnlyACertificateOfTheList)
{
    struct Row {
        const char* index;
        int stored;
        int32_t result;
        std::vector<Bytes> writes; // after the list command
    };
    // The index is taken from leading decimal digits ("2abc" gives 2) and must be below the stored
    // count (3 of 3, or 0 of an empty list, give 307). A leading blank, a sign or no digit gives
    // 307. 255 of 300 is sent as 0xFF. A refusal sends only the list command.
    const Row kRows[] = {
        {"2", 3, -1, {Removal(0x11, 0x02)}},
        {"3", 3, 307, {}},
        {"0", 0, 307, {}},
        {"2abc", 3, -1, {Removal(0x11, 0x02)}},
        {"255", 300, -1, {Removal(0x11, 0xFF)}},
        // Its low eight bits would name certificate 0.
        {"256", 300, 307, {}},
        {"-1", 3, 307, {}},
        {"x", 3, 307, {}},
        {" 1", 3, 307, {}},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.index);
        Forget();
        Script({ListReply(Certificates(row.stored))});
        auto status = MakeStatus();
        EXPECT_EQ(status->RemoveClientCertificate(row.index), row.result);
        std::vector<Bytes> expected = {Command(0x10)};
        expected.insert(expected.end(), row.writes.begin(), row.writes.end());
        EXPECT_EQ(usb_.writes, expected);
    }
}

TEST_F(CStatus_usb_certificatesTest, RemovalPassesOnTheFailuresOfItsCommands)
{
    struct Row {
        const char* name;
        const char* index;
        std::deque<int32_t> writeResults;
        int32_t result;
        size_t writes;
    };
    // Failures of the listing or of the removal are returned as they came; removing all sends only
    // its single command.
    const Row kRows[] = {
        {"the list command fails", "0", {301}, 301, 1},
        {"the removal fails", "0", {-1, 302}, 302, 2},
        {"removing all fails", "*", {301}, 301, 1},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        Forget();
        Script({ListReply(Certificates(1))});
        auto status = MakeStatus();
        port_->writeResults = row.writeResults;
        EXPECT_EQ(status->RemoveCaCertificate(row.index), row.result);
        EXPECT_EQ(usb_.writes.size(), row.writes);
    }
}

// ---------------------------------------------------------------------------
// The result of the last upload

TEST_F(CStatus_usb_certificatesTest, UploadResultIsByteTwoOfTheReply)
{
    struct Row {
        const char* name;
        std::vector<Bytes> replies;
        std::deque<int32_t> writeResults;
        int32_t returned;
        int result; // -1: left as it was
    };
    // The result is byte 2: 0x0D gives 13, and three bytes are enough. Shorter replies give 300
    // and leave the output untouched. A write failing with 302 is reported as 301 here, unlike the
    // list query, which passes 302 on.
    const Row kRows[] = {
        {"accepted", {{0x58, 0x32, 0x00, 0x00}}, {}, -1, 0},
        {"needs a password", {{0x58, 0x32, 0x0D, 0x00}}, {}, -1, 13},
        {"three bytes are enough", {{0x58, 0x32, 0x01}}, {}, -1, 1},
        {"nothing came", {}, {}, 300, -1},
        // A zero in its place would read as an accepted upload.
        {"too short for a result", {{0x58, 0x32}}, {}, 300, -1},
        {"the command failed", {}, {302}, 301, -1},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        Script(row.replies);
        auto status = MakeStatus();
        port_->writeResults = row.writeResults;
        int result = -1;
        EXPECT_EQ(status->QueryClientCertificateStatus(&result), row.returned);
        EXPECT_EQ(result, row.result);
    }
}

// ---------------------------------------------------------------------------
// Refusals before the printer is asked

TEST_F(CStatus_usb_certificatesTest, MissingArgumentsGive101)
{
    // Null outputs or an empty index give 101 before the port is opened.
    auto status = MakeStatus();
    int count = 0;
    std::vector<std::string> names, validity;
    EXPECT_EQ(status->QueryClientCertificates(nullptr, &names, &validity), 101);
    EXPECT_EQ(status->QueryClientCertificates(&count, nullptr, &validity), 101);
    EXPECT_EQ(status->QueryCaCertificates(&count, &names, nullptr), 101);
    EXPECT_EQ(status->RemoveClientCertificate(""), 101);
    EXPECT_EQ(status->RemoveCaCertificate(""), 101);
    EXPECT_EQ(status->QueryClientCertificateStatus(nullptr), 101);
    EXPECT_EQ(status->QueryCaCertificateStatus(nullptr), 101);
    EXPECT_EQ(usb_.opens, 0);
    EXPECT_TRUE(usb_.writes.empty());
}

TEST_F(CStatus_usb_certificatesTest, OnlyTheCaListLogsItsMissingArguments)
{
    // The client list returns 101 silently, while the CA list logs the same refusal.
    auto status = MakeStatus();
    std::vector<std::string> names, validity;
    EXPECT_EQ(status->QueryClientCertificates(nullptr, &names, &validity), 101);
    EXPECT_FALSE(Logged("*ERR: Invalid arguments."));
    EXPECT_EQ(status->QueryCaCertificates(nullptr, &names, &validity), 101);
    EXPECT_TRUE(Logged("*ERR: Invalid arguments."));
}

TEST_F(CStatus_usb_certificatesTest, WithoutThePrinterOrItsPortNothingIsSent)
{
    using Call = std::function<int32_t(CStatus_usb&)>;
    const Call calls[] = {
        [](CStatus_usb& s) {
            int count = 0;
            std::vector<std::string> n, v;
            return s.QueryClientCertificates(&count, &n, &v);
        },
        [](CStatus_usb& s) {
            int count = 0;
            std::vector<std::string> n, v;
            return s.QueryCaCertificates(&count, &n, &v);
        },
        [](CStatus_usb& s) { return s.RemoveClientCertificate("*"); },
        [](CStatus_usb& s) { return s.RemoveCaCertificate("1"); },
        [](CStatus_usb& s) {
            int r = 0;
            return s.QueryClientCertificateStatus(&r);
        },
        [](CStatus_usb& s) {
            int r = 0;
            return s.QueryCaCertificateStatus(&r);
        },
    };
    struct Setup {
        const char* name;
        const char* queue;
        bool opens;
        bool dll;
        int32_t result;
    };
    // An unknown queue gives 300, a failed open 200, and a missing port library 113 for every
    // certificate call; nothing is written in any case, not even the list before an index removal.
    const Setup kSetups[] = {
        {"queue without a driver", "Missing", true, true, 300},
        {"port does not open", kQueue, false, true, 200},
        {"USB port library missing", kQueue, false, false, 113},
    };
    for (const Setup& setup : kSetups) {
        for (size_t i = 0; i < std::size(calls); ++i) {
            SCOPED_TRACE(std::string(setup.name) + ", call " + std::to_string(i));
            Forget();
            auto status = MakeStatus(setup.queue);
            port_->openResult = setup.opens;
            port_->dllLoaded = setup.dll;
            EXPECT_EQ(calls[i](*status), setup.result);
            EXPECT_TRUE(usb_.writes.empty());
        }
    }
}

} // namespace
} // namespace usbtest
