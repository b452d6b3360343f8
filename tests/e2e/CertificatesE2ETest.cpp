// The certificate commands of the built program against the printer simulator,
// through a print queue on its USB endpoint (a model that takes certificates), and
// refused for a target given by address and for a print queue on a standard TCP/IP
// port. The program's waits and the simulator's run on a scaled clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Simulator.h"
#include "TimeScale.h"
#include "ZentagTest.h"

namespace certtest {
namespace {

// These queue names are used both in the machine registry and in the /printer: arguments.
constexpr const char* kQueue = "Label USB";
constexpr const char* kLanQueue = "Label LAN";
// Without root the simulator's SNMP agent listens here; the system image tells the
// SNMP library so.
constexpr int kUserSnmpPort = 16100;
// The send commands print this first, even when they are refused.
const std::string kWarning = "***** DON'T TURN OFF THE MACHINE OR CANCEL WHILE UPDATING *****\n";

// Series 7 model F takes certificates.
constexpr const char* kPrinterConfig = R"({"printer":{"model":"F"}})";

class CertificatesE2ETest : public harness::ZentagTest {
protected:
    void SetUp() override
    {
        harness::ZentagTest::SetUp();
        // The same time-scale setting goes to the program (through Root's environment) and to the
        // simulator (through extraEnv), so both run on one clock.
        Root().SetEnv("ZENTAG_TIME_SCALE", harness::kEndToEndTimeScaleText);
        socket_ = Root().PathOf("usb.sock");
        // The registry names socket_, so socket_ is set before the registry is written, and both
        // come before the simulator starts.
        WriteMachineRegistry();
        harness::SimulatorOptions options;
        options.address = Loopback().Text();
        options.stateDir = Root().PathOf("sim");
        // Raw TCP stays on to show that nothing reaches it; SNMP answers for the
        // queue on a standard TCP/IP port; HTTPS is not needed.
        options.tcpPort = 9100;
        options.httpsPort = 0;
        // Without root, port 161 cannot be bound, so the registry written above carries
        // kUserSnmpPort for the SNMP library.
        options.snmpPort = Privileged() ? 161 : kUserSnmpPort;
        options.usbEndpoints = {socket_};
        options.configJson = kPrinterConfig;
        options.extraEnv = {std::string("ZENTAG_TIME_SCALE=") + harness::kEndToEndTimeScaleText};
        sim_ = std::make_unique<harness::Simulator>(options);
        // A test stops here when the simulator failed to start, and its error output is shown.
        ASSERT_TRUE(sim_->Running()) << sim_->ErrorOutput();
    }

    void TearDown() override
    {
        // The simulator is stopped before the base class tears down the test root.
        sim_.reset();
        harness::ZentagTest::TearDown();
    }

    harness::Simulator& Printer() { return *sim_; }

    static bool Privileged() { return ::geteuid() == 0; }

    // Prepends /printer:<queue> to the arguments. Each run may take up to 120000 ms.
    harness::RunResult OnQueue(const std::vector<std::string>& arguments, const char* queue = kQueue)
    {
        std::vector<std::string> all{std::string("/printer:") + queue};
        all.insert(all.end(), arguments.begin(), arguments.end());
        harness::ZentagRunOptions options;
        options.timeout = std::chrono::milliseconds(120000);
        return RunZentag(all, options);
    }

    void Expect(const std::vector<std::string>& arguments, int exitStatus, const std::string& out)
    {
        const harness::RunResult r = OnQueue(arguments);
        // An ASSERT in a helper returns only from the helper, and the test goes on. The exit
        // status and output are compared only once the program has exited.
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, exitStatus) << harness::Describe(r);
        EXPECT_EQ(r.out, out);
    }

    std::string WriteData(const std::string& name, const std::string& bytes)
    {
        // Files go under data/, the folder that OpenSsl runs in.
        const std::string path = Root().PathOf("data/" + name);
        Root().WriteFile(path, bytes);
        return path;
    }

    // Every USB connection the program opened is closed again (so that what the
    // printer did not do can be asserted).
    void Settle()
    {
        // Counts the USB connections opened so far and waits for as many close events. After that
        // no more commands can arrive from those runs, so the counts from Commands are final.
        const size_t opened = sim_->Connections("usb").size();
        EXPECT_TRUE(sim_->WaitForEvents(
            {harness::Simulator::Field("transport", "usb"), harness::Simulator::Field("event", "close")}, opened));
    }

    // The printer handles a command a moment after the program has sent it.
    bool WaitForCommand(const std::string& name, size_t count)
    {
        return sim_->WaitForEvents(
            {harness::Simulator::Field("event", "command"), harness::Simulator::Field("name", name)}, count);
    }

    size_t Commands(const std::string& name) const
    {
        return sim_
            ->EventsWith({harness::Simulator::Field("event", "command"), harness::Simulator::Field("name", name)})
            .size();
    }

    // The printer's stored certificates of a kind, "name year/month/day" each.
    std::vector<std::string> Stored(const std::string& kind)
    {
        // Asks the simulator for its state as JSON text and parses it with regular expressions.
        // These depend on its exact spacing: ": " after each key and ", " between fields.
        const std::string state = sim_->Control(R"({"op":"state"})");
        // The list match ends at the first closing bracket in the state text.
        const std::regex list("\"" + kind + "_certificates\": \\[([^\\]]*)\\]");
        std::smatch found;
        if (!std::regex_search(state, found, list)) {
            ADD_FAILURE() << "no " << kind << " certificates in " << state;
            return {};
        }
        const std::regex entry(R"re(\{"name": "([^"]*)", "year": (\d+), "month": (\d+), "day": (\d+)\})re");
        std::vector<std::string> out;
        const std::string text = found[1].str();
        for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it) {
            // Each entry becomes "name year/month/day", with the month and day unpadded as the
            // simulator gives them, e.g. "ca-1 2030/12/31".
            out.push_back((*it)[1].str() + " " + (*it)[2].str() + "/" + (*it)[3].str() + "/" + (*it)[4].str());
        }
        return out;
    }

    // Runs openssl with the arguments in the data folder; false when it failed.
    bool OpenSsl(const std::vector<std::string>& arguments)
    {
        harness::ProcessSpec spec;
        spec.path = "/usr/bin/openssl";
        spec.argv = {"openssl"};
        spec.argv.insert(spec.argv.end(), arguments.begin(), arguments.end());
        // Runs with Root's environment in data/, so the relative file names in the arguments
        // resolve there.
        spec.env = Root().Environment();
        spec.workingDir = Root().PathOf("data");
        const harness::RunResult r = harness::RunProcess(spec);
        // A failure is recorded here and also returned, so that callers can ASSERT on it.
        EXPECT_TRUE(r.exited && r.exitStatus == 0) << harness::Describe(r);
        return r.exited && r.exitStatus == 0;
    }

private:
    void WriteMachineRegistry()
    {
        const std::string device = "usb#vid_0000&pid_2000#000000009#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
        // The registry is built as .reg text and written into the system folder.
        std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
        // A queue on USB001 whose device (vendor 0000, the USB library's
        // placeholder) is the simulator's endpoint.
        text += std::string("[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\") + kQueue +
                "]\n\"Port\"=\"USB001\"\n\"Printer Driver\"=\"Tarvell HX-5170K\"\n\n";
        // DeviceInstanceId ends in the prefix "7&2a1b3c4d&0" and USB001, and that prefix matches
        // ParentIdPrefix under the device's Enum key below. That key's SymbolicName holds the
        // device path, and the Zentag Devices value maps the same path to socket_.
        text += std::string("[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\") + kQueue +
                "\\PnPData]\n\"DeviceInstanceId\"=\"USBPRINT\\\\TARVELLHX-5170K\\\\7&2a1b3c4d&0&USB001\"\n\n";
        text +=
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_0000&Pid_2000\\000000009]\n"
            "\"ParentIdPrefix\"=\"7&2a1b3c4d&0\"\n\n";
        text +=
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_0000&Pid_2000\\000000009\\Device "
            "Parameters]\n\"SymbolicName\"=\"\\\\??\\\\" +
            device + "\"\n\n";
        text +=
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentag\\Devices]\n\"\\\\\\\\?\\\\" + device + "\"=\"" + socket_ + "\"\n\n";
        // A queue on a standard TCP/IP port of the simulator's address.
        const std::string address = Loopback().Text();
        // The LAN queue's port, IP_<address>, is described under the Standard TCP/IP Port monitor
        // with the simulator's address, which SNMP then queries.
        text += std::string("[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\") + kLanQueue +
                "]\n\"Port\"=\"IP_" + address + "\"\n\"Printer Driver\"=\"Tarvell HX-5170K\"\n\n";
        text +=
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP "
            "Port\\Ports\\IP_" +
            address + "]\n\"IPAddress\"=\"" + address + "\"\n\"HostName\"=\"\"\n\n";
        // Room for a loaded test machine: half a real second per SNMP request.
        text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TvlSNMP]\n\"TimeoutMs\"=dword:00001388\n";
        // The port is written as eight hex digits: 16100 = 0x3EE4 gives "dword:00003ee4".
        if (!Privileged()) {
            char port[32];
            std::snprintf(port, sizeof port, "\"Port\"=dword:%08x\n", kUserSnmpPort);
            text += port;
        }
        text += "\n";
        Root().WriteFile(Root().SystemDir() + "/HKLM.reg", text);
    }

    // The simulator's USB endpoint path, which the registry maps the queue's device to.
    std::string socket_;
    std::unique_ptr<harness::Simulator> sim_;
};

TEST_F(CertificatesE2ETest, CaCertificateIsStoredListedAndRemoved)
{
    const std::string pem =
        WriteData("root.pem", "-----BEGIN CERTIFICATE-----\nnot parsed\n-----END CERTIFICATE-----\n");
    // The PEM content is not parsed. The program transfers and verifies the file and reports
    // success.
    Expect({"/send_ca_certificate:" + pem}, 0, kWarning + "Transferring root.pem\nVerifying root.pem\nSucceeded.\n");
    // The store is checked only after the printer reports it, not right after the program exits.
    EXPECT_TRUE(Printer().WaitForEvent(
        {harness::Simulator::Field("event", "certificate_stored"), harness::Simulator::Field("kind", "ca")}));
    // The simulator names a certificate it cannot read after its place in the list.
    EXPECT_EQ(Stored("ca"), (std::vector<std::string>{"ca-1 2030/12/31"}));

    Expect({"/get_ca_certificates"}, 0,
           "Totoal number: 1\n"
           "Index     Certificate Name (CA)     Validity Period\n"
           "  0       ca-1                        2030/12/31\n");

    Expect({"/remove_ca_certificate:0"}, 0, "Succeeded.\n");
    // The removal reaches the printer after the program exits, so the list is read only once the
    // command has been handled.
    ASSERT_TRUE(WaitForCommand("cert_remove", 1));
    EXPECT_TRUE(Stored("ca").empty());
    // With no certificates, only the header line is printed.
    Expect({"/get_ca_certificates"}, 0,
           "Totoal number: 0\n"
           "Index     Certificate Name (CA)     Validity Period\n");
}

TEST_F(CertificatesE2ETest, ClientCertificateArrivesWithItsPasswordWhichNoLogOrDumpHolds)
{
    const std::string secret = "Zentag-e2e-Secret";
    ASSERT_TRUE(harness::MakeDirectories(Root().PathOf("data")));
    // A self-signed EC certificate valid for 30 days, then packed into a password-protected
    // PKCS#12 file.
    ASSERT_TRUE(OpenSsl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                         "-keyout", "key.pem", "-out", "cert.pem", "-subj", "/CN=Zentag Client", "-days", "30"}));
    ASSERT_TRUE(OpenSsl({"pkcs12", "-export", "-in", "cert.pem", "-inkey", "key.pem", "-out", "client.p12", "-passout",
                         "pass:" + secret}));
    CopyProgramFolder();
    // Debug output is turned on in a separate run before the upload, so the upload writes logs and
    // dumps.
    ASSERT_EQ(RunZentag({"/enable_debug"}).exitStatus, 0);

    Expect({"/send_client_certificate:" + Root().PathOf("data/client.p12"), "/password:" + secret}, 0,
           kWarning + "Transferring client.p12\nVerifying client.p12\nSucceeded.\n");
    // Only the right password opens the file: the printer lists it by its subject.
    ASSERT_TRUE(Printer().WaitForEvent({harness::Simulator::Field("event", "certificate_stored"),
                                        harness::Simulator::Field("name", "Zentag Client")}));
    const std::vector<std::string> stored = Stored("client");
    ASSERT_EQ(stored.size(), 1u);
    // The validity date depends on the current date plus 30 days, so it is taken from the
    // printer's list rather than written out.
    const std::string validity = stored[0].substr(std::string("Zentag Client ").size());

    Expect({"/get_client_certificates"}, 0,
           "Totoal number: 1\n"
           "Index     Certificate Name     Validity Period\n"
           "  0       Zentag Client          " +
               validity + "\n");

    const std::string folder = Root().DebugDir();
    size_t files = 0;
    bool usbDumps = false;
    // Every file in the debug folder is read whole and must not hold the password anywhere.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(content.find(secret), std::string::npos) << entry.path();
        usbDumps = usbDumps || entry.path().filename().string().find("ToUSBPrinter.bin") != std::string::npos;
        ++files;
    }
    // A USB dump exists, so the bytes sent to the printer were among the files scanned.
    EXPECT_TRUE(usbDumps) << "dumps were on for the other writes";
    EXPECT_GT(files, 1u);
    const std::string log = Root().ReadFile(folder + "/log.txt");
    // The log shows the password argument masked and the printer's OK status.
    EXPECT_NE(log.find("/password:***"), std::string::npos);
    EXPECT_NE(log.find("Got status code(0x00 EAP_RESULT_OK) from device."), std::string::npos);
}

TEST_F(CertificatesE2ETest, TheUploadResultOfThePrinterDecides)
{
    // The simulator is set to answer CA uploads with result 7. The program then exits with 45 and
    // prints the 0301 message.
    ASSERT_TRUE(Printer().Set(R"({"printer":{"cert_result_ca":7}})"));
    const std::string pem = WriteData("second.pem", "-----BEGIN CERTIFICATE-----\nx\n-----END CERTIFICATE-----\n");
    Expect({"/send_ca_certificate:" + pem}, 45,
           kWarning + "Transferring second.pem\nVerifying second.pem\n0301\tSend file/command is failed.\n");
    EXPECT_TRUE(Printer().WaitForEvent({harness::Simulator::Field("event", "certificate_rejected")}));
    EXPECT_TRUE(Stored("ca").empty());
}

TEST_F(CertificatesE2ETest, ThePrintersNamesAreShownWithTheirControlCharactersEscaped)
{
    // The name holds ESC, BEL, CR and LF, followed by text that looks like a success line.
    ASSERT_TRUE(Printer().Set(R"({"printer":{"ca_certificates":[)"
                              R"({"name":"Root\u001b]0;owned\u0007\r\nSucceeded.","year":2030,"month":1,"day":5}]}})"));
    // Control characters are shown as \x1b, \x07, \r and \n, so the name stays on one line and
    // cannot print a line of its own. The name column widens to fit it.
    Expect({"/get_ca_certificates"}, 0,
           "Totoal number: 1\n"
           "Index     Certificate Name (CA)                  Validity Period\n"
           "  0       Root\\x1b]0;owned\\x07\\r\\nSucceeded.       2030/1/5\n");
}

TEST_F(CertificatesE2ETest, RemovalByIndexStaysInsideTheList)
{
    ASSERT_TRUE(Printer().Set(R"({"printer":{"client_certificates":[)"
                              R"({"name":"ABC","year":2024,"month":12,"day":31},)"
                              R"({"name":"Office-Laptop","year":2031,"month":1,"day":5}]}})"));
    Expect({"/get_client_certificates"}, 0,
           "Totoal number: 2\n"
           "Index     Certificate Name     Validity Period\n"
           "  0       ABC                    2024/12/31\n"
           "  1       Office-Laptop          2031/1/5\n");

    // Index 2 is one past the two entries, giving exit 51 with 0307. Index 256 gives 118 with
    // 0118. Neither one sends a removal to the printer.
    Expect({"/remove_client_certificate:2"}, 51, "0307\tThe target item does not exist in the printer.\n");
    Expect({"/remove_client_certificate:256"}, 118, "0118\tThe specified index value is invalid.\n");
    // Settle runs before counting, so a removal still in flight would be counted.
    Settle();
    EXPECT_EQ(Commands("cert_remove"), 0u);
    EXPECT_EQ(Stored("client").size(), 2u);

    // Index 1 removes Office-Laptop and leaves ABC.
    Expect({"/remove_client_certificate:1"}, 0, "Succeeded.\n");
    ASSERT_TRUE(WaitForCommand("cert_remove", 1));
    EXPECT_EQ(Stored("client"), (std::vector<std::string>{"ABC 2024/12/31"}));
    // "*" removes every certificate with one cert_remove_all command.
    Expect({"/remove_client_certificate:*"}, 0, "Succeeded.\n");
    ASSERT_TRUE(WaitForCommand("cert_remove_all", 1));
    EXPECT_TRUE(Stored("client").empty());
}

// The status object of such a queue does not carry the certificate commands: every
// one of them is refused before a byte goes to the printer, the password above all.
TEST_F(CertificatesE2ETest, AQueueOnAStandardTcpIpPortRefusesBeforeAnythingIsWritten)
{
    const std::string secret = "Zentag-lan-Secret";
    const std::string p12 = WriteData("client.p12", "PKCS12-BYTES");
    const std::string pem = WriteData("root.pem", "-----BEGIN CERTIFICATE-----\nx\n-----END CERTIFICATE-----\n");
    const std::string refusal = "0117\tThe printer model is not supported by this command.\n";
    // warned marks the send commands, which print kWarning before the refusal.
    const struct {
        std::vector<std::string> command;
        bool warned;
    } rows[] = {
        {{"/send_client_certificate:" + p12, "/password:" + secret}, true},
        {{"/send_ca_certificate:" + pem}, true},
        {{"/get_client_certificates"}, false},
        {{"/remove_ca_certificate:*"}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command[0]);
        const harness::RunResult r = OnQueue(row.command, kLanQueue);
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, 117) << harness::Describe(r);
        EXPECT_EQ(r.out, row.warned ? kWarning + refusal : refusal);
    }
    // Neither the raw TCP port nor USB saw a connection. If one did, the message reports how many
    // bytes reached port 9100.
    EXPECT_TRUE(Printer().Connections("tcp").empty()) << Printer().ReceivedAll("tcp").size() << " bytes reached 9100";
    EXPECT_TRUE(Printer().Connections("usb").empty());
}

TEST_F(CertificatesE2ETest, ATargetGivenByAddressIsRefused)
{
    // The file content is never read, since the command is refused first.
    const std::string p12 = WriteData("client.p12", "not read");
    const std::vector<std::vector<std::string>> commands = {
        {"/send_client_certificate:" + p12, "/password:pw"},
        {"/get_ca_certificates"},
        {"/remove_client_certificate:0"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0]);
        // /ip: names the target by address instead of by queue.
        std::vector<std::string> all{"/ip:" + Loopback().Text()};
        all.insert(all.end(), command.begin(), command.end());
        const harness::RunResult r = RunZentag(all);
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, 107);
        const std::string refusal = "0107\tThe interface is not supported by this command.\n";
        // rfind with position 0 tests for a "/send" prefix, so only the send commands print the
        // warning first.
        EXPECT_EQ(r.out, command[0].rfind("/send", 0) == 0 ? kWarning + refusal : refusal);
    }
    EXPECT_TRUE(Printer().Connections("tcp").empty()) << "nothing was written to the printer";
    EXPECT_TRUE(Printer().Connections("usb").empty());
}

} // namespace
} // namespace certtest
