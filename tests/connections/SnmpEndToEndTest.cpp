// The SNMP status object through the real TvlSNMP.so against the printer simulator's
// agent on the test's loopback address. The probe and the library run from a program
// folder of the test's own, so the build's folder is never changed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <utility>

#include "Simulator.h"
#include "TimeScale.h"
#include "ZentagTest.h"

namespace {

using Answers = std::map<std::string, std::pair<int, std::string>>;

// Each test gets its own program folder holding the probe and the SNMP library. It also gets a
// registry file with the library's community, port and time-out, and a simulator started on demand
// on the test's loopback address.
class SnmpEndToEnd : public harness::ZentagTest {
protected:
    void SetUp() override
    {
        harness::ZentagTest::SetUp();
        folder_ = Root().PathOf("program");
        ASSERT_TRUE(harness::MakeDirectories(folder_));
        Copy(SNMP_PROBE_PATH, folder_ + "/snmp-probe");
        // The library is copied beside the probe into the test's program folder. The 114 tests
        // remove this copy or replace it.
        Copy(harness::BuildProgramFolder() + "/TvlSNMP.so", folder_ + "/TvlSNMP.so");
        // Waits shrink tenfold; the library's time-out stays generous in real time.
        Root().SetEnv("ZENTAG_TIME_SCALE", harness::kEndToEndTimeScaleText);
        // The default settings: community public, the agent port, and a 5000 ms time-out.
        WriteLibrarySettings("public", AgentPort(), 5000);
    }

    void TearDown() override
    {
        // Stops the simulator before the base teardown runs.
        sim_.reset();
        harness::ZentagTest::TearDown();
    }

    // The agent's port, which the library's settings name: SNMP's own below 1024
    // needs root, another user's run takes a high one.
    static int AgentPort() { return ::geteuid() == 0 ? 161 : 16100; }

    // Overwrites any file already there. ASSERT_FALSE in a void helper ends only this helper, not
    // the calling test.
    static void Copy(const std::string& from, const std::string& to)
    {
        std::error_code error;
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
        ASSERT_FALSE(error) << "copy " << from << ": " << error.message();
    }

    void WriteLibrarySettings(const std::string& community, unsigned port, unsigned timeoutMs)
    {
        char values[160];
        // Port and time-out are written as eight hex digits, as the dword lines of a .reg file
        // take them. For example, port 16100 becomes 00003ee4 and 5000 becomes 00001388.
        std::snprintf(values, sizeof values, "\"Port\"=dword:%08x\r\n\"TimeoutMs\"=dword:%08x\r\n", port, timeoutMs);
        Root().WriteFile("system/HKLM.reg",
                         "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TvlSNMP]\r\n"
                         "\"Community\"=\"" +
                             community + "\"\r\n" + values);
    }

    void WriteTryCount(int count)
    {
        // Writes the settings file with SNMPTryCount, the number of attempts per value that the
        // silent-agent and bad-reply tests rely on.
        Root().WriteFile(Root().DataDir() + "/Tarvell/Zentag/Zentag_Settings.json",
                         "{\"usb_timeout\": 5000, \"SNMPTryCount\": " + std::to_string(count) + "}\n");
    }

    harness::Simulator& StartSimulator(const std::string& configJson = "", int snmpPort = AgentPort())
    {
        harness::SimulatorOptions options;
        options.address = Loopback().Text();
        options.stateDir = Root().PathOf("sim");
        // The TCP and HTTPS ports are set to 0; only the SNMP agent gets a chosen port.
        options.tcpPort = 0;
        options.httpsPort = 0;
        options.snmpPort = snmpPort;
        options.configJson = configJson;
        // The simulator runs with the same ZENTAG_TIME_SCALE as the probe, or 1 when the root sets
        // none.
        options.extraEnv = {"ZENTAG_TIME_SCALE=" + Root().GetEnv("ZENTAG_TIME_SCALE").value_or("1")};
        sim_ = std::make_unique<harness::Simulator>(options);
        EXPECT_TRUE(sim_->Running()) << sim_->ErrorOutput();
        return *sim_;
    }

    // Runs the probe for the test's address; each answer by query name.
    Answers Probe(const std::vector<std::string>& queries)
    {
        // Runs the probe with the root's environment and working directory, passing the address
        // first and then each query name. 60 s bounds a probe that hangs.
        harness::ProcessSpec spec;
        spec.path = folder_ + "/snmp-probe";
        spec.argv = {spec.path, Loopback().Text()};
        spec.argv.insert(spec.argv.end(), queries.begin(), queries.end());
        spec.env = Root().Environment();
        spec.workingDir = Root().Path();
        spec.timeout = std::chrono::milliseconds(60000);
        harness::RunResult result = harness::RunProcess(spec);
        EXPECT_TRUE(result.exited && result.exitStatus == 0) << harness::Describe(result);
        Answers answers;
        std::istringstream lines(result.out);
        std::string line;
        // Each line reads name, tab, result code, tab, value, and lines without two tabs are
        // skipped. For example, "series\t-1\t7E" becomes series → (-1, "7E"). A query named twice
        // keeps its last answer.
        while (std::getline(lines, line)) {
            const size_t a = line.find('\t');
            const size_t b = line.find('\t', a + 1);
            if (a == std::string::npos || b == std::string::npos) continue;
            answers[line.substr(0, a)] = {std::stoi(line.substr(a + 1, b - a - 1)), line.substr(b + 1)};
        }
        return answers;
    }

    std::string folder_;
    std::unique_ptr<harness::Simulator> sim_;
};

using Result = std::pair<int, std::string>;

TEST_F(SnmpEndToEnd, StatusBlockAndWhatComesFromIt)
{
    StartSimulator();
    // A single probe run asks for the whole set, so the GET counts below cover all seven queries
    // together.
    Answers a = Probe({"ready", "status", "series", "media", "country", "devicename", "trstatus"});
    EXPECT_EQ(Result(-1, ""), a["ready"]);
    EXPECT_EQ(Result(-1, "0"), a["status"]);
    EXPECT_EQ(Result(-1, "7E"), a["series"]);
    EXPECT_EQ(-1, a["media"].first);
    EXPECT_EQ(0, a["media"].second.rfind("width=62 ", 0)) << a["media"].second;
    EXPECT_EQ(Result(-1, "USA"), a["country"]);
    EXPECT_EQ(Result(-1, "Tarvell HX-5170K"), a["devicename"]);
    EXPECT_EQ(-1, a["trstatus"].first);
    EXPECT_EQ(0, a["trstatus"].second.rfind("812042374530", 0)) << "the file-status block: " << a["trstatus"].second;
    // One GET for the cached block, two for the transfer status that prefers the file status.
    // The simulator records a request a moment after it has answered it.
    EXPECT_TRUE(sim_->WaitForEvents({sim_->Field("event", "get"), "\"status\""}, 1));
    EXPECT_TRUE(sim_->WaitForEvents({sim_->Field("event", "get"), "\"file_status\""}, 1));
    EXPECT_EQ(1u, sim_->EventsWith({sim_->Field("event", "get"), "\"status\""}).size());
    EXPECT_EQ(1u, sim_->EventsWith({sim_->Field("event", "get"), "\"file_status\""}).size());

    // Sets error word 8192 and country "1". The probe lists status twice with clear in between,
    // and the map keeps the second status answer.
    ASSERT_TRUE(sim_->Set(R"({"printer":{"error_word":8192,"country":"1"}})"));
    a = Probe({"status", "country", "clear", "status"});
    EXPECT_EQ(Result(-1, "12307"), a["status"]) << "error word 0x2000 is state 0x3013";
    EXPECT_EQ(Result(-1, "JPN"), a["country"]);
}

TEST_F(SnmpEndToEnd, StoredTemplateHeadersAndTheVersionInThem)
{
    StartSimulator();
    Answers a = Probe({"headers", "firmware-tq3"});
    EXPECT_EQ(Result(-1, "3 0601:TVBOOT 0600:TVMAIN 0610:TVRES"), a["headers"]);
    EXPECT_EQ(Result(-1, "01.05"), a["firmware-tq3"]);
}

TEST_F(SnmpEndToEnd, FirmwareVersion)
{
    StartSimulator();
    EXPECT_EQ(Result(-1, "Main V1.05"), Probe({"firmware"})["firmware"]);
    // The escaped quotes inside the raw JSON make the firmware object read HX "V210", which the
    // probe shows as Main V2.10.
    ASSERT_TRUE(sim_->Set(R"({"printer":{"firmware_snmp":"HX \"V210\""}})"));
    EXPECT_EQ(Result(-1, "Main V2.10"), Probe({"firmware"})["firmware"]);
    // Without the version object the stored headers give it.
    ASSERT_TRUE(sim_->Set(R"({"snmp":{"objects":{"firmware":{"exception":"noSuchObject"}}}})"));
    EXPECT_EQ(Result(-1, "01.05"), Probe({"firmware"})["firmware"]);
}

TEST_F(SnmpEndToEnd, DeviceManagementValues)
{
    StartSimulator();
    Answers a = Probe({"mdm-direct", "mdm-server", "mdm-port", "sntp", "mdm-mode", "mdm-comm", "nodename",
                       "http-support", "login-mode"});
    EXPECT_EQ(Result(-1, "0"), a["mdm-direct"]);
    EXPECT_EQ(Result(-1, "mdm.invalid"), a["mdm-server"]);
    EXPECT_EQ(Result(-1, "443"), a["mdm-port"]);
    EXPECT_EQ(Result(-1, "1"), a["sntp"]);
    EXPECT_EQ(Result(-1, "00000000000000110000000000000000"), a["mdm-mode"]);
    EXPECT_EQ(Result(-1, "0"), a["mdm-comm"]);
    EXPECT_EQ(Result(-1, "TVN0000001"), a["nodename"]);
    EXPECT_EQ(Result(-1, "0"), a["http-support"]);
    EXPECT_EQ(Result(-1, "1"), a["login-mode"]);

    // Changes every device-management value. The sntp value -2 and comm state 254 both read back
    // as -2, and mode flags 5 read as a 32-digit binary string ending in 101.
    ASSERT_TRUE(sim_->Set(R"({"printer":{"mdm_direct_mode":1,"mdm_server":"mdm.example.test","mdm_port":8443,)"
                          R"("sntp_state":-2,"mdm_mode_flags":5,"mdm_comm_state":254,"node_name":"LBL-7",)"
                          R"("https_support":true,"login_mode":1}})"));
    a = Probe({"mdm-direct", "mdm-server", "mdm-port", "sntp", "mdm-mode", "mdm-comm", "nodename", "http-support",
               "login-mode"});
    EXPECT_EQ(Result(-1, "1"), a["mdm-direct"]);
    EXPECT_EQ(Result(-1, "mdm.example.test"), a["mdm-server"]);
    EXPECT_EQ(Result(-1, "8443"), a["mdm-port"]);
    EXPECT_EQ(Result(-1, "-2"), a["sntp"]);
    EXPECT_EQ(Result(-1, std::string(29, '0') + "101"), a["mdm-mode"]);
    EXPECT_EQ(Result(-1, "-2"), a["mdm-comm"]);
    EXPECT_EQ(Result(-1, "LBL-7"), a["nodename"]);
    EXPECT_EQ(Result(-1, "1"), a["http-support"]);
    EXPECT_EQ(Result(-1, "0"), a["login-mode"]);
}

TEST_F(SnmpEndToEnd, PageCountPrinterStatusAndStorage)
{
    // A page count of 4000000000 does not fit a signed 32-bit value and reads as 4000000000 −
    // 4294967296 = −294967296.
    StartSimulator(R"({"printer":{"page_count":4000000000,"memory_free":5000000}})");
    Answers a = Probe({"pagecount", "hr-status", "memory-total", "memory-free", "readbuffer"});
    EXPECT_EQ(Result(-1, "Print Page Count      -294967296"), a["pagecount"]) << "a Counter32, shown signed";
    EXPECT_EQ(Result(-1, "3"), a["hr-status"]);
    EXPECT_EQ(Result(-1, "8388608"), a["memory-total"]);
    EXPECT_EQ(Result(-1, "5000000"), a["memory-free"]) << "the storage size less what is used";
    EXPECT_EQ(Result(-1, "0"), a["readbuffer"]);

    ASSERT_TRUE(sim_->Set(R"({"printer":{"error_word":1}})"));
    EXPECT_EQ(Result(-1, "1"), Probe({"hr-status"})["hr-status"]);
}

TEST_F(SnmpEndToEnd, AgentThatNeverAnswersCostsOneTimeOutPerTry)
{
    // Runs in real time: scale 1, a 300 ms library time-out and three tries. The probe therefore
    // takes at least 900 ms, and 5000 ms bounds it from above.
    Root().SetEnv("ZENTAG_TIME_SCALE", "1");
    WriteLibrarySettings("public", AgentPort(), 300);
    WriteTryCount(3);
    harness::Simulator& sim = StartSimulator(R"({"snmp":{"silent":true}})");
    const auto start = std::chrono::steady_clock::now();
    Answers a = Probe({"pagecount"});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(303, a["pagecount"].first);
    // Three attempts, each one datagram: the library does not resend on its own.
    EXPECT_TRUE(sim.WaitForEvents({sim.Field("event", "unanswered"), sim.Field("reason", "silent")}, 3));
    EXPECT_EQ(3u, sim.EventsWith({sim.Field("event", "unanswered"), sim.Field("reason", "silent")}).size());
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::milliseconds(5000));
}

TEST_F(SnmpEndToEnd, LibrarySettingsChooseCommunityAndPort)
{
    // A time-out that a loaded machine's answer still meets (scaled, half a second).
    WriteLibrarySettings("lab", 1161, 5000);
    // With one try, the wrong community costs exactly one unanswered request and gives result 303.
    WriteTryCount(1);
    // The agent on port 1161 with community lab matches the library settings. Changing only the
    // simulator's community then breaks the match.
    harness::Simulator& sim = StartSimulator(R"({"snmp":{"community":"lab"}})", 1161);
    EXPECT_EQ(Result(-1, "7E"), Probe({"series"})["series"]);

    ASSERT_TRUE(sim.Set(R"({"snmp":{"community":"other"}})"));
    EXPECT_EQ(303, Probe({"series"})["series"].first);
    EXPECT_TRUE(sim.WaitForEvents({sim.Field("event", "unanswered"), sim.Field("reason", "wrong community")}, 1));
    EXPECT_EQ(1u, sim.EventsWith({sim.Field("event", "unanswered"), sim.Field("reason", "wrong community")}).size());
}

TEST_F(SnmpEndToEnd, MissingLibraryBesideTheProgramIs114)
{
    // Without the library file every query gives 114, and ready gives an empty value.
    std::filesystem::remove(folder_ + "/TvlSNMP.so");
    Answers a = Probe({"ready", "status", "pagecount", "headers"});
    EXPECT_EQ(Result(114, ""), a["ready"]);
    EXPECT_EQ(114, a["status"].first);
    EXPECT_EQ(114, a["pagecount"].first);
    EXPECT_EQ(114, a["headers"].first);
}

TEST_F(SnmpEndToEnd, LibraryWithoutItsFunctionsIs114)
{
    // A shared library that loads but has neither function.
    Copy(SNMP_STUB_LIBRARY_PATH, folder_ + "/TvlSNMP.so");
    // A library that loads but lacks both functions is reported as 114, the same as a missing
    // library.
    EXPECT_EQ(Result(114, ""), Probe({"ready"})["ready"]);
}

// Replies of the wrong type, length or kind through the real library: the result
// code it sets, and the probe neither crashes nor hangs (Probe checks its exit).
struct BadReplyCase {
    const char* name;
    std::string script; // the simulator's snmp objects
    const char* query;
    int result;
    // The result code the probe must print for the query.
    std::string value; // "*": not checked
};
void PrintTo(const BadReplyCase& c, std::ostream* os) { *os << c.name; }

class SnmpBadReplies : public SnmpEndToEnd, public ::testing::WithParamInterface<BadReplyCase> {};

TEST_P(SnmpBadReplies, GiveTheirCodeWithoutCrashOrHang)
{
    const BadReplyCase& c = GetParam();
    WriteTryCount(2);
    // The case's script replaces the simulator's snmp objects, with two tries per value.
    StartSimulator(R"({"snmp":{"objects":)" + c.script + "}}");
    const Result got = Probe({c.query})[c.query];
    EXPECT_EQ(c.result, got.first);
    if (c.value != "*") {
        EXPECT_EQ(c.value, got.second);
    }
}

// The first 31 bytes of a status block: 80 20 42 '7' 'E' '0' 00 01, then zeros.
const std::string k31Bytes = "8020423745300001" + std::string(46, '0');

INSTANTIATE_TEST_SUITE_P(
    Table, SnmpBadReplies,
    ::testing::Values(
        BadReplyCase{"StatusOf31Bytes", R"({"status":{"hex":")" + k31Bytes + R"("}})", "status", 300, "12293"},
        BadReplyCase{"StatusAsInteger", R"({"status":{"type":"integer","value":128}})", "status", 300, "12293"},
        BadReplyCase{"StatusNoSuchInstance", R"({"status":{"exception":"noSuchInstance"}})", "status", 303, "0"},
        BadReplyCase{"StatusEndOfMibView", R"({"status":{"exception":"endOfMibView"}})", "series", 303, "??"},
        BadReplyCase{"StatusErrorStatus", R"({"status":{"error_status":5}})", "country", 202, ""},
        BadReplyCase{"HeaderCountAsInteger", R"({"header_count":{"type":"integer"}})", "headers", 105, "0"},
        BadReplyCase{"ServerNameEmpty", R"({"mdm_server":{"hex":""}})", "mdm-server", 300, ""},
        BadReplyCase{"NodeNameLongerThanItsBuffer", R"({"node_name":{"value":")" + std::string(200, 'A') + R"("}})",
                     "nodename", -1, std::string(128, 'A')},
        BadReplyCase{"PageCountAsTwoBytes", R"({"page_count":{"type":"octets","hex":"0102"}})", "pagecount", -1,
                     "Print Page Count      513"},
        BadReplyCase{"PrinterStatusAsAddress", R"({"hr_printer_status":{"type":"ipaddress","value":"127.0.0.3"}})",
                     "hr-status", -1, "50331775"},
        BadReplyCase{"PortAsGauge", R"({"mdm_port":{"type":"gauge","value":8080}})", "mdm-port", -1, "8080"},
        BadReplyCase{"FeatureItemPastTheEnd", R"({"features":{"hex":"0b0301"}})", "http-support", -1, "0"},
        BadReplyCase{"FirmwareAsInteger", R"({"firmware":{"type":"integer","value":305}})", "firmware", -1,
                     "Main V0.01"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
