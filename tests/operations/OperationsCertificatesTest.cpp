// The certificate operations of the operations object against fakes: the upload
// block on the wire and what follows it, the refusals and their order, that the
// password reaches neither the log nor a dump, the list text, and the removals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "UsbWriteDump.h"
#include "TransferFixture.h"
#include "common/DebugLog.h"

namespace certtest {
namespace {

// Turns bytes into lowercase hex pairs, each followed by a space, so a mismatched block prints
// readably in the failure message; for example {0x1B, 0x69} gives "1b 69 ".
std::string Hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    // The high nibble (b >> 4) picks the first digit and the low nibble (b & 15) the second, so
    // 0x1B gives '1' then 'b'.
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
        s += ' ';
    }
    return s;
}

class OperationsCertificatesTest : public TransferTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, so the settings below override its defaults.
        TransferTest::SetUp();
        // A series 7 model F printer, on which every operation is supported.
        certStatus.live.bytes[4] = 'F';
        certStatus.certificates = true;
        // lastWriteAt is handed over here; the upload test compares it with the time the result
        // was asked for.
        DumpWritesAsTheUsbPort(port, clock, lastWriteAt);
        // Replaces the connection with this fixture's own port and status object, so their calls
        // land on `wire` as "port.…" and "status.…" events.
        ops.SetPortInstances(&dataPort, &port, &certStatus, &vireon, &console);
    }

    std::string DebugFolder() { return Root().DebugDir(); }

    // Every dump file's content.
    std::vector<std::string> Dumps()
    {
        // The error_code overload makes a missing debug folder yield an empty list instead of
        // throwing.
        std::vector<std::string> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(DebugFolder(), error)) {
            // The log is not a dump, so it is skipped; every other file in the folder counts.
            if (entry.path().filename() == "log.txt") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            found.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return found;
    }

    // Tells apart the refusals made before the device check, which ask the status object nothing,
    // from those made after it.
    bool StatusAsked() const { return wire.Any("status."); }

    // An idle printer of a model with certificates, nothing cached.
    void ResetPrinter()
    {
        // ready -1 lets the frame go on past readiness, and certificateSupport -1 accepts the
        // certificate commands. resultQuery -1 with resultByte 0 makes the printer report OK.
        certStatus.ready = -1;
        certStatus.state = 0;
        certStatus.live.bytes[4] = 'F';
        certStatus.cacheValid = false;
        certStatus.clears = 0;
        certStatus.resultQuery = -1;
        certStatus.resultByte = 0;
        certStatus.certificateSupport = -1;
    }

    // Writes, opens and timeouts are recorded here and also on the shared `wire`, under the name
    // "port".
    FakePort port{&wire, "port"};
    uint64_t lastWriteAt = 0;
    // Shares the fixture's clock, so resultAskedAt and lastWriteAt are measured on the same time
    // base.
    FakeStatus certStatus{&wire, &clock};
};

// ---------------------------------------------------------------------------
// Uploads

TEST_F(OperationsCertificatesTest, AnUploadIsOneWriteOfItsRecordsThenTheResultHalfASecondLater)
{
    struct Row {
        const char* name;
        std::string file;
        std::string password;
        Bytes block;
        const char* resultQuery;
        const char* endLine;
    };
    // The expected blocks are compared byte for byte through Hex. The client rows carry the
    // password as plain characters in the block.
    const Row kRows[] = {
        {"client certificate with a password",
         "client.p12",
         "s3cret",
         {0x1B, 0x69, 0x58, 0x39, 0x31, 0x08, 0x00, 0x00, 0x30, 's', '3', 'c', 'r', 'e', 't', 0x1B,
          0x69, 0x58, 0x39, 0x31, 0x0A, 0x00, 0x00, 0x31, 'P',  '1', '2', '-', 'D', 'A', 'T', 'A'},
         "status.QueryClientCertificateStatus",
         "End - SendClientCertificates (lResult = -1)"},
        {"client certificate without a password",
         "client.p12",
         "",
         {0x1B, 0x69, 0x58, 0x39, 0x31, 0x02, 0x00, 0x00, 0x30, 0x1B, 0x69, 0x58, 0x39,
          0x31, 0x0A, 0x00, 0x00, 0x31, 'P',  '1',  '2',  '-',  'D',  'A',  'T',  'A'},
         "status.QueryClientCertificateStatus",
         "End - SendClientCertificates (lResult = -1)"},
        {"CA certificate",
         "ca.pem",
         "",
         {0x1B, 0x69, 0x58, 0x39, 0x31, 0x0A, 0x00, 0x00, 0x64, 'P', '1', '2', '-', 'D', 'A', 'T', 'A'},
         "status.QueryCaCertificateStatus",
         "End - SendCaCertificate (lResult = -1)"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // Each row starts from an empty wire, no recorded writes or timeouts and an empty log, so
        // counts and orders belong to that row alone.
        wire = Wire{};
        port.writes.clear();
        port.timeouts.clear();
        ClearLog();
        const std::string path = WriteFile(row.file, "P12-DATA");
        // The file name alone decides which upload is called and which result query is expected.
        const bool client = row.file == "client.p12";
        CaptureConsole();
        const ResultCode r = client ? ops.SendClientCertificate(path, row.password) : ops.SendCaCertificate(path);
        EXPECT_EQ(Console(), "Transferring " + row.file + "\nVerifying " + row.file + "\n");
        EXPECT_EQ(r, -1);
        // The whole block, password record and file record together, goes out in a single write.
        ASSERT_EQ(port.writes.size(), 1u);
        EXPECT_EQ(Hex(port.writes[0]), Hex(row.block));
        EXPECT_EQ(port.timeouts, (std::vector<uint32_t>{600000}));
        // The device check (QueryStatus, then QuerySeriesAndModelCode) runs before the port is
        // opened. The result is asked for only after the write.
        EXPECT_EQ(wire.events, (std::vector<std::string>{"status.QueryStatus", "status.QuerySeriesAndModelCode",
                                                         "port.Open", "port.Write", row.resultQuery}));
        // The result query must come at least 500 clock units, half a second, after the last
        // write.
        EXPECT_GE(certStatus.resultAskedAt - lastWriteAt, 500u);
        EXPECT_TRUE(Logged("Got status code(0x00 EAP_RESULT_OK) from device."));
        EXPECT_TRUE(Logged(row.endLine));
    }
}

// A result byte of 0 gives -1 and any other byte gives 301. A failed query passes its own code on,
// logged in hex: 300 is 0x12c.
TEST_F(OperationsCertificatesTest, ThePrintersResultByteDecides)
{
    struct Row {
        int32_t query;
        int byte;
        ResultCode result;
        const char* line;
    };
    const Row kRows[] = {
        {-1, 0, -1, "Got status code(0x00 EAP_RESULT_OK) from device."},
        {-1, 13, 301, "Got status code(0x0D EAP_RESULT_NG_NEED_PASSWD) from device."},
        {-1, 5, 301, "Got status code(0x05 Unknown Error) from device."},
        {300, 0, 300, "*ERR - Failed to QueryClientCertificateStatus. 12c"},
    };
    const std::string path = WriteFile("client.p12", "P12-DATA");
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.line);
        ClearLog();
        certStatus.resultQuery = row.query;
        certStatus.resultByte = row.byte;
        EXPECT_EQ(ops.SendClientCertificate(path, "pw"), row.result);
        EXPECT_TRUE(Logged(row.line));
        // Unlike frames that clear the cache on failure, a failing upload leaves the cache alone.
        EXPECT_EQ(certStatus.clears, 0) << "the operation leaves the cache alone";
    }
}

TEST_F(OperationsCertificatesTest, UploadRefusalsComeInTheirOrder)
{
    struct Row {
        const char* name;
        std::function<void()> setup;
        const char* file; // the file's content; null: no file
        const char* path; // the name given
        ResultCode result;
        bool statusAsked;
        bool written;
        const char* line; // an expected log line, or null for no "*ERR" line at all
    };
    // A no-op setup for rows that only vary the file.
    const auto none = [] {};
    // The rows show the order of checks. LAN and certificate support are refused before the file
    // is looked at (107 and 117, not 108). The extension check ignores case. An empty file fails
    // with 109 (0x6d) only after the device check. A ready answer of 114 goes on, while 105 stops
    // before any status query.
    const Row kRows[] = {
        {"an address target, before the file is looked at", [this] { dataPort.lan = true; }, nullptr, "a.p12", 107,
         false, false, "*ERR - Certificate file not support Lan."},
        {"a queue whose status object does not carry certificates, before the file is looked at",
         [this] { certStatus.certificateSupport = 117; }, nullptr, "a.p12", 117, false, false,
         "*ERR - Certificates are not served through this connection. 117"},
        {"a missing file", none, nullptr, "a.p12", 108, false, false, nullptr},
        {"another extension", none, "x", "a.pfx", 106, false, false, nullptr},
        {"a CA extension for a client certificate", none, "x", "a.pem", 106, false, false, nullptr},
        {"capitals", none, "x", "a.P12", -1, true, true, "Got status code(0x00 EAP_RESULT_OK) from device."},
        {"an empty file, after the device check", none, "", "empty.p12", 109, true, false,
         "*ERR - Failed to GetCertificateFileData. 6d"},
        {"a busy printer", [this] { certStatus.state = 0x3001; }, "x", "a.p12", 0, true, false,
         "*ERR - Failed to CheckStatusAndSupportedDevice. 0"},
        {"a model without certificates", [this] { certStatus.live.bytes[4] = 'E'; }, "x", "a.p12", 117, true, false,
         "*ERR - Failed to CheckStatusAndSupportedDevice. 117"},
        {"a status object without its SNMP library goes on", [this] { certStatus.ready = 114; }, "x", "a.p12", -1, true,
         true, nullptr},
        {"an unsupported status object", [this] { certStatus.ready = 105; }, "x", "a.p12", 105, false, false,
         "*ERR - SetPortInstances is not called."},
        {"a port that does not open", [this] { port.openResult = false; }, "x", "a.p12", 200, true, false,
         "*ERR - Failed to SendCertificateFile. c8"},
        {"a failed write, and no result asked", [this] { port.writeResults = {302}; }, "x", "a.p12", 302, true, true,
         "*ERR - Failed to write all data. (Writted=0, Expected=21)"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        wire = Wire{};
        port.writes.clear();
        port.openResult = true;
        port.writeResults.clear();
        dataPort.lan = false;
        // ResetPrinter runs before row.setup, so each row's setup overrides the idle defaults.
        ResetPrinter();
        ClearLog();
        // A row without content builds the path without writing the file, which gives the
        // missing-file case.
        const std::string path = row.file != nullptr ? WriteFile(row.path, row.file) : FilesFolder() + row.path;
        row.setup();

        EXPECT_EQ(ops.SendClientCertificate(path, "pw"), row.result);
        EXPECT_EQ(StatusAsked(), row.statusAsked);
        EXPECT_EQ(!port.writes.empty(), row.written);
        // The result query is made only by uploads that end in success.
        EXPECT_FALSE(wire.Has("status.QueryClientCertificateStatus") && row.result != -1);
        if (row.line != nullptr) {
            EXPECT_TRUE(Logged(row.line)) << Log();
        } else if (row.result != -1) {
            EXPECT_EQ(Log().find("*ERR"), std::string::npos) << Log();
        }
    }
}

TEST_F(OperationsCertificatesTest, CaUploadRefusesAClientExtension)
{
    const std::string p12 = WriteFile("a.p12", "x");
    const std::string pem = WriteFile("b.PEM", "x");
    // A client extension is refused with 106 before anything is written. The capitalised ".PEM"
    // below is accepted and asks the CA query, not the client one.
    EXPECT_EQ(ops.SendCaCertificate(p12), 106);
    EXPECT_TRUE(port.writes.empty());
    EXPECT_EQ(ops.SendCaCertificate(pem), -1);
    EXPECT_TRUE(wire.Has("status.QueryCaCertificateStatus"));
    EXPECT_FALSE(wire.Has("status.QueryClientCertificateStatus"));
}

// A status object that refuses the certificate commands refuses every operation
// before the printer is asked or sent anything.
TEST_F(OperationsCertificatesTest, EveryOperationIsRefusedWhenTheStatusObjectDoesNotCarryCertificates)
{
    const std::string p12 = WriteFile("a.p12", "P12-DATA");
    const std::string pem = WriteFile("b.pem", "PEM-DATA");
    std::string text = "untouched";
    const struct {
        const char* name;
        std::function<ResultCode()> call;
    } operations[] = {
        {"client upload", [&] { return ops.SendClientCertificate(p12, "pw"); }},
        {"CA upload", [&] { return ops.SendCaCertificate(pem); }},
        {"client list", [&] { return ops.GetClientCertificates(&text); }},
        {"CA list", [&] { return ops.GetCaCertificates(&text); }},
        {"client removal", [&] { return ops.RemoveClientCertificate("*"); }},
        {"CA removal", [&] { return ops.RemoveCaCertificate("0"); }},
    };
    for (const ResultCode refusal : {117, 107}) {
        for (const auto& operation : operations) {
            SCOPED_TRACE(std::string(operation.name) + " " + std::to_string(refusal));
            wire = Wire{};
            port.writes.clear();
            ResetPrinter();
            // Both refusal codes, 117 and 107, are passed on unchanged before any event reaches
            // the wire.
            certStatus.certificateSupport = refusal;
            EXPECT_EQ(operation.call(), refusal);
            EXPECT_TRUE(wire.events.empty()) << ::testing::PrintToString(wire.events);
            EXPECT_TRUE(port.writes.empty());
        }
    }
    // No refused list operation writes into its output text.
    EXPECT_EQ(text, "untouched");
}

TEST_F(OperationsCertificatesTest, WithoutConnectionObjectsNothingIsAsked)
{
    // A null port in the second slot makes each operation return 200 with nothing asked of the
    // printer.
    ops.SetPortInstances(&dataPort, nullptr, &certStatus, &vireon, &console);
    const std::string path = WriteFile("a.p12", "x");
    EXPECT_EQ(ops.SendClientCertificate(path, "pw"), 200);
    std::string text;
    EXPECT_EQ(ops.GetCaCertificates(&text), 200);
    EXPECT_EQ(ops.RemoveCaCertificate("1"), 200);
    EXPECT_TRUE(wire.events.empty());
    EXPECT_TRUE(Logged("*ERR - SetPortInstances is not called."));
}

TEST_F(OperationsCertificatesTest, ThePasswordReachesNeitherTheLogNorADump)
{
    const std::string secret = "Pa55-w0rd!";
    const std::string path = WriteFile("client.p12", "P12-DATA");
    ASSERT_EQ(ops.SendClientCertificate(path, secret), -1);
    ASSERT_EQ(port.writes.size(), 1u);
    const std::string written(port.writes[0].begin(), port.writes[0].end());
    // This confirms the password really is in the written block, so the absence checks below are
    // not met trivially.
    ASSERT_NE(written.find(secret), std::string::npos) << "the printer gets it";

    EXPECT_EQ(Log().find(secret), std::string::npos);
    for (const std::string& dump : Dumps()) EXPECT_EQ(dump.find(secret), std::string::npos);

    // Dumps work again once the block is out.
    DumpDebugData("After.bin", "after", 5);
    const std::vector<std::string> dumps = Dumps();
    EXPECT_EQ(dumps, (std::vector<std::string>{"after"}));
}

// ---------------------------------------------------------------------------
// Lists

TEST_F(OperationsCertificatesTest, ListsAreShownWithTheirIndex)
{
    // Each list holds result -1 plus the entries' names and validity dates. The formatted text
    // numbers the entries from 0.
    certStatus.clientList = {-1, 1, {"ABC"}, {"2024/12/31"}};
    certStatus.caList = {-1, 2, {"Root", "Intermediate-CA-2030"}, {"2030/1/5", "2031/12/1"}};
    std::string client;
    std::string ca;
    ASSERT_EQ(ops.GetClientCertificates(&client), -1);
    ASSERT_EQ(ops.GetCaCertificates(&ca), -1);
    // "Totoal" is the exact header text. Rows are joined by newlines with none after the last, and
    // the CA header names its column "(CA)".
    EXPECT_EQ(client,
              "Totoal number: 1\n"
              "Index     Certificate Name     Validity Period\n"
              "  0       ABC                    2024/12/31");
    EXPECT_EQ(ca,
              "Totoal number: 2\n"
              "Index     Certificate Name (CA)     Validity Period\n"
              "  0       Root                        2030/1/5\n"
              "  1       Intermediate-CA-2030        2031/12/1");
    EXPECT_TRUE(Logged("End - GetClientCertificates (lResult = -1)"));
    EXPECT_TRUE(Logged("End - GetCaCertificates (lResult = -1)"));
}

TEST_F(OperationsCertificatesTest, ListRefusalsAndFailures)
{
    std::string text = "untouched";
    // A null output pointer gives 101 before the status object is asked and without an "*ERR"
    // line.
    EXPECT_EQ(ops.GetClientCertificates(nullptr), 101);
    EXPECT_EQ(Log().find("*ERR"), std::string::npos);
    EXPECT_FALSE(StatusAsked());

    // A failed list query passes on its code and leaves the text as it was.
    certStatus.caList.result = 300;
    EXPECT_EQ(ops.GetCaCertificates(&text), 300);
    EXPECT_EQ(text, "untouched");

    dataPort.lan = true;
    EXPECT_EQ(ops.GetClientCertificates(&text), 107);
    EXPECT_TRUE(Logged("*ERR - Get Client Certificates not support Lan."));
    EXPECT_EQ(ops.GetCaCertificates(&text), 107);
    EXPECT_TRUE(Logged("*ERR - Get Ca Certificates not support Lan."));
    // No failing list operation, the LAN refusals included, clears the status cache.
    EXPECT_EQ(certStatus.clears, 0);
}

// ---------------------------------------------------------------------------
// Removals

TEST_F(OperationsCertificatesTest, RemovalChecksItsIndexThenTheChannel)
{
    // The 52-digit index below is logged cut to its first fifty characters.
    const std::string fifty(50, '9');
    struct Row {
        std::string index;
        bool lan;
        ResultCode result;
        std::vector<std::string> removed;
        std::string line; // empty: no "*ERR" line
    };
    // "*" and indexes up to 255 are accepted, while 300 and non-digits give 118. An empty index
    // gives 101 with no "*ERR" line. The index is checked before the channel, so "a" over LAN
    // still gives 118, not 107.
    const Row kRows[] = {
        {"*", false, -1, {"*"}, ""},
        {"2", false, -1, {"2"}, ""},
        {"255", false, -1, {"255"}, ""},
        {"", false, 101, {}, ""},
        {"300", false, 118, {}, "*ERR - Invalid index 300"},
        {"a", false, 118, {}, "*ERR - Invalid index a"},
        {fifty + "99", false, 118, {}, "*ERR - Invalid index " + fifty},
        {"a", true, 118, {}, "*ERR - Invalid index a"},
        {"2", true, 107, {}, "*ERR - Remove Client Certificates not support Lan."},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.index + (row.lan ? " by address" : ""));
        ClearLog();
        certStatus.removed.clear();
        dataPort.lan = row.lan;
        EXPECT_EQ(ops.RemoveClientCertificate(row.index), row.result);
        EXPECT_EQ(certStatus.removed, row.removed);
        if (row.line.empty()) {
            EXPECT_EQ(Log().find("*ERR - Invalid"), std::string::npos);
        } else {
            EXPECT_TRUE(Logged(row.line)) << Log();
        }
        // The start line is written on every path, refusals included.
        EXPECT_TRUE(Logged("Start - RemoveClientCertificate."));
    }
}

TEST_F(OperationsCertificatesTest, CaRemovalPassesOnTheStatusObjectsAnswer)
{
    // The status object's own removal answer, 307, is returned as it is, and the cache is not
    // cleared.
    certStatus.removeResult = 307;
    EXPECT_EQ(ops.RemoveCaCertificate("3"), 307);
    EXPECT_EQ(certStatus.removed, (std::vector<std::string>{"3"}));
    EXPECT_TRUE(wire.Has("status.RemoveCaCertificate"));
    EXPECT_TRUE(Logged("Start - RemoveCaCertificate."));
    EXPECT_EQ(certStatus.clears, 0);

    dataPort.lan = true;
    EXPECT_EQ(ops.RemoveCaCertificate("3"), 107);
    EXPECT_TRUE(Logged("*ERR - Remove Ca Certificates not support Lan."));
}

} // namespace
} // namespace certtest
