// The three sends of one file: the order of their checks (a refusal comes before
// anything is written to the printer), the command block before a package or
// template-data file, and the whole way through to a verified transfer.
#include <algorithm>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "TransferFixture.h"

namespace {

// True when every entry of wanted turns up in events in the same order, with other events allowed
// between them. For events {A, X, B} and wanted {A, B} the count goes 0, 1, 1, 2, so the result is
// true; events {B, A} stop the count at 1. An empty wanted list gives true.
bool InOrder(const std::vector<std::string>& events, const std::vector<std::string>& wanted)
{
    // Index of the next wanted entry still to be found; it only moves forward.
    size_t i = 0;
    for (const std::string& e : events)
        if (i < wanted.size() && e == wanted[i]) ++i;
    return i == wanted.size();
}

// What the printer and the target look like for one refusal.
struct Refusal {
    // PrintTo prints this as the row's name in failure output.
    const char* name;
    const char* fileName; // null: no file is written
    // Bytes written under fileName; unused when no file is written.
    std::string content;
    // The result the send call must return for this row; the busy-printer rows expect 0.
    ResultCode expected;
    const char* line; // logged by the operation; null: none checked
    // Copied into the status object's state. The busy rows set 0x3001, and the bin row expects
    // that value in its log line.
    int32_t state = 0;
    // Series, model and country go into bytes 3, 4 and 5 of the live status block. Prepare also
    // writes series and model into every stored header, so the defaults match Record()'s series
    // '7' and model 'E'.
    char series = '7';
    char model = 'E';
    char country = '1';
    // The answer the status object gives to QueryDeviceName; one package row changes it together
    // with series and model.
    const char* deviceName = "Tarvell HX-5170K";
    // Sets the lan flag of both the data port and the firmware port.
    bool lan = false;
    // Turns on HTTPS support with login mode 0 in the status object and sets no client password;
    // the rows using it expect 308.
    bool httpsWithoutPassword = false;
    // False hands the operation null port, status and client objects and keeps only the console.
    bool connected = true;
    // Makes the status object's ready answer 114.
    bool ready114 = false;
    bool statusTraffic = true; // false: not even the status object is asked
};

// gtest calls this overload to print a parameter, so a failing row shows by its name.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

// The SendBin, SendRpk and SendTq3 refusal suites share this fixture through type aliases. Each
// suite supplies its own rows, calls Prepare, then the send, then ExpectNothingSent.
class SendRefusalTest : public TransferTest, public ::testing::WithParamInterface<Refusal> {
protected:
    // Applies the current row to the fake status object, the ports and the operation. It returns
    // the path to hand to the send: the written file, or a path in the files folder that is never
    // created.
    std::string Prepare()
    {
        const Refusal& r = GetParam();
        status.state = r.state;
        // Indexes 3 to 5 of the live block carry series, model and country; the country tests
        // elsewhere set the same bytes[5].
        status.live.bytes[3] = static_cast<uint8_t>(r.series);
        status.live.bytes[4] = static_cast<uint8_t>(r.model);
        status.live.bytes[5] = static_cast<uint8_t>(r.country);
        status.answers["QueryDeviceName"] = {-1, r.deviceName};
        // The stored headers follow the printer's series and model, so only what the row changes
        // can differ.
        for (Tq3HeaderInfo& h : status.stored) {
            h.series = r.series;
            h.model = r.model;
        }
        dataPort.lan = r.lan;
        firmwarePort.lan = r.lan;
        // Only a true flag sets these two; otherwise the fixture's values stay.
        if (r.httpsWithoutPassword) {
            status.httpSupport = 1;
            status.loginMode = 0;
        }
        if (r.ready114) status.ready = 114;
        // Replaces the fixture's instances with nulls, so the operation logs that SetPortInstances
        // was not called and returns 200.
        if (!r.connected) ops.SetPortInstances(nullptr, nullptr, nullptr, nullptr, &console);
        // With a null fileName the path names missing.rpk even in the bin and tq3 suites. The file
        // never exists, so each send must refuse it as missing (108).
        return r.fileName != nullptr ? WriteFile(r.fileName, r.content) : FilesFolder() + "missing.rpk";
    }

    // The common check after a refusal: the expected log line, no port event, no HTTPS client send
    // and no file-status read.
    void ExpectNothingSent()
    {
        const Refusal& r = GetParam();
        if (r.line != nullptr) {
            EXPECT_TRUE(Logged(r.line));
        }
        // Any event whose name starts with "port." fails the check, and the whole event list is
        // printed to show what went out.
        EXPECT_FALSE(wire.Any("port.")) << ::testing::PrintToString(wire.events);
        EXPECT_FALSE(wire.Any("vireon.Send"));
        EXPECT_FALSE(wire.Has("status.ReadFileStatusInfo"));
        // A row refused before the printer is reached must leave the wire with no event at all,
        // not even a status query.
        if (!r.statusTraffic) {
            EXPECT_TRUE(wire.events.empty()) << ::testing::PrintToString(wire.events);
        }
        // A connected refusal must drop the status object's cache at least once; an unconnected
        // row has no status object to clear.
        if (r.connected) {
            EXPECT_GE(status.clears, 1);
        }
    }
};

// Builds a header spec from type, country, series and model. The defaults give a record of type
// 0x0100 with country '0' for a printer with series '7' and model 'E', which is the printer
// Prepare's defaults describe.
HeaderSpec Record(uint16_t type = 0x0100, char country = '0', char series = '7', char model = 'E')
{
    HeaderSpec h;
    h.type = type;
    h.country = country;
    h.series = series;
    h.model = model;
    return h;
}

// A package named for the default printer's model, holding one default record. It passes the name,
// code and country checks against the default Refusal printer, so a row changes only what it is
// refused on.
std::string GoodPackage() { return Package("HX-5170K", {Record()}); }

// ---- SendBin ----

using SendBinRefusalTest = SendRefusalTest;

TEST_P(SendBinRefusalTest, RefusedBeforeAnyByteIsWritten)
{
    const std::string path = Prepare();
    EXPECT_EQ(ops.SendBin(path), GetParam().expected);
    ExpectNothingSent();
}

// The rows reuse r, and assigning a fresh Refusal resets every flag to its default.
std::vector<Refusal> BinRefusals()
{
    std::vector<Refusal> rows;
    // Aggregate order is name, fileName, content, expected, line; the remaining members keep their
    // defaults.
    Refusal r{"not connected", "data.bin", "abc", 200, "*ERR - SetPortInstances is not called."};
    r.connected = false;
    r.statusTraffic = false;
    rows.push_back(r);
    r = Refusal{"missing file", nullptr, "", 108, nullptr};
    r.statusTraffic = false;
    rows.push_back(r);
    // A .txt name is refused with 106 before any status traffic.
    r = Refusal{"not a bin file", "data.txt", "abc", 106, nullptr};
    r.statusTraffic = false;
    rows.push_back(r);
    // A busy printer has state 0x3001. The operation returns 0 and logs the state as 3001.
    rows.push_back(Refusal{"printer busy", "data.bin", "abc", 0, "   Printer status is not Idle. 3001", 0x3001});
    // With a network target, HTTPS supported in login mode 0 and no password, the HTTPS check
    // refuses with 308.
    r = Refusal{"https password missing", "data.bin", "abc", 308, "*ERR - Failed to CheckVireonCommunication. 308"};
    r.lan = true;
    r.httpsWithoutPassword = true;
    rows.push_back(r);
    return rows;
}
// Rows are named by their index because gtest parameter names may hold only letters, digits and
// underscores, and the row names contain spaces.
INSTANTIATE_TEST_SUITE_P(Rows, SendBinRefusalTest, ::testing::ValuesIn(BinRefusals()),
                         [](const auto& info) { return std::to_string(info.index); });

using SendBinTest = TransferTest;

// A bin file goes out as one port write of the file's bytes, with no raster mode command around it
// and no file-status reply.
TEST_F(SendBinTest, RawFileIsSentUnchangedWithoutRasterMode)
{
    // The explicit length of 10 keeps the zero byte and the 0xFF after it in the string.
    const std::string content = std::string("\x1B\x69\x61\x01 raw\x00\xFF", 10);
    // The upper-case extension is accepted.
    const std::string path = WriteFile("data.BIN", content);
    CaptureConsole();
    // -1 is the success result throughout these tests.
    EXPECT_EQ(ops.SendBin(path), -1);
    EXPECT_EQ(Console(), "Transferring data.BIN\n");
    EXPECT_EQ(firmwarePort.writes, (std::vector<Bytes>{ToBytes(content)}));
    EXPECT_FALSE(wire.Any("status.ReadFileStatusInfo"));
    // A successful send drops no cache.
    EXPECT_EQ(status.clears, 0);
    EXPECT_TRUE(Logged("End - SendBin (lResult = -1)"));
}

// With a network data port, HTTPS support, login mode 0 and a password, the file goes through the
// client as one send and no port event happens.
TEST_F(SendBinTest, HttpsTargetGetsTheFileThroughTheClient)
{
    const std::string path = WriteFile("fw.bin", "firmware");
    dataPort.lan = true;
    status.httpSupport = 1;
    status.loginMode = 0;
    vireon.password = "secret";
    EXPECT_EQ(ops.SendBin(path), -1);
    ASSERT_EQ(vireon.sends.size(), 1u);
    EXPECT_EQ(vireon.sends[0].data, ToBytes("firmware"));
    EXPECT_FALSE(wire.Any("port."));
}

// ---- SendRpk ----

using SendRpkRefusalTest = SendRefusalTest;

TEST_P(SendRpkRefusalTest, RefusedBeforeAnyByteIsWritten)
{
    const std::string path = Prepare();
    // The second argument true asks for the country check, which the country row needs.
    EXPECT_EQ(ops.SendRpk(path, true), GetParam().expected);
    ExpectNothingSent();
}

// The rows cover each check in turn: connection, busy printer, existence, extension, analysis,
// name, codes, country and HTTPS.
std::vector<Refusal> RpkRefusals()
{
    // A copy of a good package with the byte at offset 41 overwritten; the row expects analysis to
    // fail with 110.
    std::string badPreamble = GoodPackage();
    badPreamble[41] = 'G';

    std::vector<Refusal> rows;
    Refusal r{"not connected", "pkg.rpk", GoodPackage(), 200, "*ERR - SetPortInstances is not called."};
    r.connected = false;
    r.statusTraffic = false;
    rows.push_back(r);
    // A busy printer is refused with 0, and no log line is checked.
    rows.push_back(Refusal{"printer busy", "pkg.rpk", GoodPackage(), 0, nullptr, 0x3001});
    rows.push_back(Refusal{"missing file", nullptr, "", 108, "*ERR - RPK file is not found."});
    // A good package under a .bin name is refused on the extension alone, with 106.
    rows.push_back(
        Refusal{"not a package name", "pkg.bin", GoodPackage(), 106, "*ERR - The file extension is not rpk."});
    rows.push_back(Refusal{"malformed package", "pkg.rpk", badPreamble, 110, "*ERR - Failed to analyze RPK."});
    // A package naming another model fails the name check, and the log quotes the package's name.
    rows.push_back(Refusal{"another model's name", "pkg.rpk", Package("HX-9999", {Record()}), 111,
                           "*ERR - Failed to VerifyDeviceCodeOrName.(RPK:HX-9999)"});
    // The record's model 'F' differs from the printer's 'E'. The log gives both codes in decimal:
    // '7' is 55 and 'F' is 70.
    rows.push_back(Refusal{"another model's codes", "pkg.rpk", Package("HX-5170K", {Record(0x0100, '0', '7', 'F')}),
                           111, "*ERR - Failed to VerifySeriesAndModelCode.(S:55,M:70)"});
    // The printer reports series '5', model '8' and another device name, so the good package fails
    // first on the name check, with 111.
    r = Refusal{"a printer of another model", "pkg.rpk", GoodPackage(), 111,
                "*ERR - Failed to VerifyDeviceCodeOrName.(RPK:HX-5170K)"};
    r.series = '5';
    r.model = '8';
    r.deviceName = "Tarvell QX-5800";
    rows.push_back(r);
    // A restart record of type 0x0600 with country '1', against a printer with '2', gives 112. The
    // log shows the file's code in hex, '1' as 31.
    r = Refusal{"country differs", "pkg.rpk", Package("HX-5170K", {Record(0x0600, '1')}), 112,
                "*ERR - Failed to VerifyCountryCode.(RPK Code: 31)"};
    r.country = '2';
    rows.push_back(r);
    r = Refusal{"https password missing", "pkg.rpk", GoodPackage(), 308,
                "*ERR - Failed to CheckVireonCommunication. 308"};
    r.lan = true;
    r.httpsWithoutPassword = true;
    rows.push_back(r);
    return rows;
}
INSTANTIATE_TEST_SUITE_P(Rows, SendRpkRefusalTest, ::testing::ValuesIn(RpkRefusals()),
                         [](const auto& info) { return std::to_string(info.index); });

// Fixture for SendRpk runs that get past every check and reach the printer.
class SendRpkTest : public TransferTest {
protected:
    // A USB printer that receives and writes the package and then lists its
    // records among its stored templates.
    std::string PackageStoredByPrinter(const std::vector<HeaderSpec>& records, char printerCountry = '1')
    {
        // Byte 5 of the live block is the printer's country code.
        status.live.bytes[5] = static_cast<uint8_t>(printerCountry);
        // The records are added to the printer's stored headers so that the check after the
        // transfer finds them.
        for (const HeaderSpec& h : records) status.stored.push_back(StoredHeader(h));
        // Two USB file-status replies, each expecting 0 more bytes: one after receiving and one
        // after writing.
        status.fileReplies = {{-1, FileStatusReply(0)}, {-1, FileStatusReply(0)}};
        // Kept so that tests can compare the port writes with the exact package bytes.
        packageBytes = Package("HX-5170K", records);
        return WriteFile("pkg.rpk", packageBytes);
    }
    std::string packageBytes;
};

// A package whose only record is of type 0x0100 gets the plain raster mode command before it and
// the leave command after it, three writes in all.
TEST_F(SendRpkTest, PackageWithoutRestartRecordsGetsTheRasterModeCommandAlone)
{
    const std::string path = PackageStoredByPrinter({Record()});
    CaptureConsole();
    EXPECT_EQ(ops.SendRpk(path, true), -1);
    EXPECT_EQ(Console(),
              "Transferring pkg.rpk\nWaiting for receiving completion pkg.rpk\n"
              "Waiting for writing completion pkg.rpk\nVerifying pkg.rpk\n");
    EXPECT_EQ(firmwarePort.writes, (std::vector<Bytes>{kRasterMode, ToBytes(packageBytes), kLeaveRasterMode}));
    // No country check: nothing reads a fresh status block before the first write.
    const auto firstWrite = std::find(wire.events.begin(), wire.events.end(), "port.Write");
    // QueryTrStatus is looked for only between the start and the first write. If nothing was
    // written, firstWrite is end and the whole list is searched.
    EXPECT_EQ(std::find(wire.events.begin(), firstWrite, "status.QueryTrStatus"), firstWrite);
    EXPECT_TRUE(Logged("Start to send Raster Mode Command."));
    EXPECT_TRUE(Logged("Exit - SendRpk.(lResult = -1)"));
    // A successful send drops no cache.
    EXPECT_EQ(status.clears, 0);
}

// A 0x0600 record makes the first write the combined raster mode and timeout extension command.
// With the printer and the file both at '1', the country check passes.
TEST_F(SendRpkTest, RestartRecordsAddTheTimeoutExtensionAndTheCountryCheck)
{
    const std::string path = PackageStoredByPrinter({Record(0x0600, '1')}, '1');
    EXPECT_EQ(ops.SendRpk(path, true), -1);
    ASSERT_EQ(firmwarePort.writes.size(), 3u);
    EXPECT_EQ(firmwarePort.writes[0], kRasterModeAndTimeout);
    EXPECT_TRUE(Logged("Start to send Raster Mode Command and Timeout Extension Command."));
    // The country is read fresh before the command block goes out.
    EXPECT_TRUE(InOrder(wire.events, {"status.QueryTrStatus", "port.Write"}));
}

// The printer's '2' differs from the record's '1', yet passing false skips the country check and
// the send succeeds.
TEST_F(SendRpkTest, CountryIsNotCheckedWhenTheCallerSaysSo)
{
    const std::string path = PackageStoredByPrinter({Record(0x0600, '1')}, '2');
    EXPECT_EQ(ops.SendRpk(path, false), -1);
    EXPECT_FALSE(Logged("Start - VerifyCountryCode."));
}

// A 64-byte restart record names no country: the package skips the country check
// rather than being compared as a 0 byte.
TEST_F(SendRpkTest, RestartRecordWithoutCountryIsNotComparedWithThePrinters)
{
    // Type 0x0601 is a restart type. With headSize 0x40 the '9' given here is never compared with
    // the printer's '1'.
    HeaderSpec h = Record(0x0601, '9');
    h.headSize = 0x40;
    const std::string path = PackageStoredByPrinter({h}, '1');
    EXPECT_EQ(ops.SendRpk(path, true), -1);
    EXPECT_TRUE(Logged("CountryCode verification was skipped because the file's countryCode is zero."));
}

// Both ports are on the network, the node name is TVW0001 and a password is set, so the raster
// command, the package and the leave command go out as three client sends.
TEST_F(SendRpkTest, HttpsTargetGetsCommandPackageAndCommandThroughTheClient)
{
    const std::string path = PackageStoredByPrinter({Record()});
    dataPort.lan = true;
    firmwarePort.lan = true;
    // A TVW prefix gives the network connection kind.
    status.answers["QueryNodeName"] = {-1, "TVW0001"};
    status.httpSupport = 1;
    status.loginMode = 0;
    vireon.password = "secret";
    EXPECT_EQ(ops.SendRpk(path, true), -1);
    ASSERT_EQ(vireon.sends.size(), 3u);
    EXPECT_EQ(vireon.sends[0].data, kRasterMode);
    EXPECT_EQ(vireon.sends[1].data, ToBytes(packageBytes));
    EXPECT_EQ(vireon.sends[2].data, kLeaveRasterMode);
    EXPECT_FALSE(wire.Any("port."));
}

// The package is read once: what another process does to the file after it was
// checked (while the printer is asked and the command block goes out) does not
// reach the printer.
class SendRpkCheckedTest : public SendRpkTest,
                           public ::testing::WithParamInterface<std::pair<const char*, void (*)(const std::string&)>> {
};

// The port's beforeWrite hook fires before the first write, which is the raster mode command. The
// file therefore changes after every check but before the package goes out.
TEST_P(SendRpkCheckedTest, ThePackageSentIsThePackageChecked)
{
    const std::string path = PackageStoredByPrinter({Record()});
    // The flag makes the change happen once; later writes find the file as that change left it.
    bool changed = false;
    firmwarePort.beforeWrite = [&] {
        if (!changed) GetParam().second(path);
        changed = true;
    };
    EXPECT_EQ(ops.SendRpk(path, true), -1);
    EXPECT_TRUE(changed);
    // The package written is the package checked, byte for byte, whatever happened to the file.
    EXPECT_EQ(firmwarePort.writes, (std::vector<Bytes>{kRasterMode, ToBytes(packageBytes), kLeaveRasterMode}));
}

// Each parameter pairs a name with a function that changes the file. The unary plus turns each
// captureless lambda into the function pointer that the pair's type needs.
INSTANTIATE_TEST_SUITE_P(
    Changes, SendRpkCheckedTest,
    ::testing::Values(std::make_pair(
                          "RewrittenForAnotherModel",
                          +[](const std::string& path) {
                              // Truncates the file and rewrites it as another model's package
                              // holding a restart record of country '7'.
                              std::ofstream(path, std::ios::binary | std::ios::trunc)
                                  << Package("QX-1000", {Record(0x0600, '7')});
                          }),
                      std::make_pair(
                          "CutShort", +[](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 60), 0); }),
                      std::make_pair(
                          "Removed", +[](const std::string& path) { ASSERT_EQ(unlink(path.c_str()), 0); })),
    [](const auto& info) { return std::string(info.param.first); });

// Replacing the stored headers with the factory list after setup means the transferred record is
// never found, so the verification after the transfer fails with 304.
TEST_F(SendRpkTest, StoredHeaderMissingAfterTheTransferGives304)
{
    const std::string path = PackageStoredByPrinter({Record()});
    status.stored = FactoryHeaders();
    EXPECT_EQ(ops.SendRpk(path, true), 304);
    EXPECT_TRUE(Logged("*ERR - Failed to SendFirmDataAndVerifyResult."));
    EXPECT_TRUE(Logged("Exit - SendRpk.(lResult = 304)"));
}

// ---- SendTq3 ----

using SendTq3RefusalTest = SendRefusalTest;

TEST_P(SendTq3RefusalTest, RefusedBeforeAnyByteIsWritten)
{
    const std::string path = Prepare();
    // True asks for the country check, which the country row needs.
    EXPECT_EQ(ops.SendTq3(path, true), GetParam().expected);
    ExpectNothingSent();
}

// The log lines give result codes in hex: 108 as 6c, 106 as 6a, 110 as 6e and 111 as 6f.
std::vector<Refusal> Tq3Refusals()
{
    std::vector<Refusal> rows;
    // A tq3 file for a network target is refused with 107 before the status object is asked
    // anything.
    Refusal r{"address target", "t.tq3", Tq3File(Record()), 107, "*ERR - Tq3 file not support Lan."};
    r.lan = true;
    r.statusTraffic = false;
    rows.push_back(r);
    rows.push_back(Refusal{"printer busy", "t.tq3", Tq3File(Record()), 0, nullptr, 0x3001});
    rows.push_back(Refusal{"missing file", nullptr, "", 108, "*ERR - Failed to check existance of TQ3. 6c"});
    // A .tq name fails the extension check.
    rows.push_back(Refusal{"not a template name", "t.tq", Tq3File(Record()), 106,
                           "*ERR - Failed to verify the TQ3 extension (.tq). 6a"});
    // 63 bytes cannot hold a 64-byte header, so validation fails with 110.
    rows.push_back(
        Refusal{"short header", "t.tq3", std::string(63, '\x90'), 110, "*ERR - Failed to validate TQ3 Header. 6e"});
    // The record's series '5' and model '8' differ from the printer's '7' and 'E'.
    rows.push_back(Refusal{"another model", "t.tq3", Tq3File(Record(0x0100, '0', '5', '8')), 111,
                           "*ERR - Failed to verify model/series codes in TQ3. 6f"});
    // A 0x0600 record with country '2', against a printer with '1'; the log gives '2' in hex as
    // 32.
    r = Refusal{"country differs", "t.tq3", Tq3File(Record(0x0600, '2')), 112,
                "*ERR - Failed to VerifyCountryCode.(TQ3 Code: 32)"};
    r.country = '1';
    rows.push_back(r);
    return rows;
}
INSTANTIATE_TEST_SUITE_P(Rows, SendTq3RefusalTest, ::testing::ValuesIn(Tq3Refusals()),
                         [](const auto& info) { return std::to_string(info.index); });

// Fixture for SendTq3 runs that reach a USB printer.
class SendTq3Test : public TransferTest {
protected:
    // Sets the printer's country to '1', lists the header among the stored ones and scripts a
    // single written reply, because a template transfer reads no receiving reply. Returns the
    // written file's path.
    std::string TemplateStoredByPrinter(const HeaderSpec& h, const std::string& name)
    {
        status.live.bytes[5] = '1';
        status.stored.push_back(StoredHeader(h));
        status.fileReplies = {{-1, FileStatusReply(0)}};
        return WriteFile(name, Tq3File(h));
    }
};

// A template goes out through the port's SendFile as header and data. The only port writes are
// therefore the two raster mode commands, with the file-status read between them.
TEST_F(SendTq3Test, TemplateFileGoesThroughTheFileTransfer)
{
    const HeaderSpec h = Record();
    // The upper-case extension is accepted.
    const std::string path = TemplateStoredByPrinter(h, "x.TQ3");
    EXPECT_EQ(ops.SendTq3(path, true), -1);
    EXPECT_EQ(firmwarePort.writes, (std::vector<Bytes>{kRasterMode, kLeaveRasterMode}));
    EXPECT_EQ(firmwarePort.sentHeader, ToBytes(Header(h)));
    EXPECT_EQ(firmwarePort.sentData, ToBytes(RecordData(h)));
    EXPECT_TRUE(InOrder(wire.events, {"port.Write", "port.SendFile", "status.ReadFileStatusInfo", "port.Write"}));
    EXPECT_TRUE(Logged("Exit - SendTq3.(lResult = -1)"));
}

// As for packages, a restart record switches the first command to the combined raster mode and
// timeout extension command.
TEST_F(SendTq3Test, RestartRecordAddsTheTimeoutExtension)
{
    const std::string path = TemplateStoredByPrinter(Record(0x0600, '1'), "fw.tq3");
    EXPECT_EQ(ops.SendTq3(path, true), -1);
    ASSERT_FALSE(firmwarePort.writes.empty());
    EXPECT_EQ(firmwarePort.writes[0], kRasterModeAndTimeout);
}

TEST_F(SendTq3Test, StatusObjectWithoutItsSnmpLibraryIsAcceptedAtFirst)
{
    const std::string path = TemplateStoredByPrinter(Record(), "t.tq3");
    status.ready = 114;
    // The operation goes on to the printer; the transfer's own connection query
    // then refuses such a status object.
    EXPECT_EQ(ops.SendTq3(path, true), 114);
    EXPECT_TRUE(wire.Has("status.QueryStatus"));
    EXPECT_FALSE(wire.Has("port.SendFile"));
}

} // namespace
