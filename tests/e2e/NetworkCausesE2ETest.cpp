// A run that fails on the network names the cause on standard error, one line
// beside its result line: the connection that was refused, the name that does not
// resolve, the SNMP request that got no answer, the TLS failure in curl's words.
// A run that gets over such a failure says nothing of it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "Packages.h"
#include "TargetE2ETest.h"
#include "TimeScale.h"

namespace e2e {
namespace {

bool StartsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// One line, and only one.
bool OneLine(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }

class NetworkCausesE2ETest : public TargetE2ETest {
protected:
    // Runs the program on the test's address through `launcher` (a command that
    // runs the rest of its line, as in another network namespace).
    harness::RunResult RunThrough(const std::vector<std::string>& launcher)
    {
        harness::ProcessSpec spec;
        spec.argv = launcher;
        spec.argv.insert(spec.argv.end(), {ProgramPath(), "/ip:" + Loopback().Text(), "/get_devicename"});
        spec.path = spec.argv[0];
        spec.env = Root().Environment();
        spec.workingDir = Root().Path();
        return harness::RunProcess(spec);
    }
};

TEST_F(NetworkCausesE2ETest, ARefusedConnectionNamesTheAddressAndPort)
{
    StartPrinter(R"({"tcp":{"refuse":true}})");
    const harness::RunResult r = RunOn(Channel::Address, {"/send_bin:" + WriteData("hello.bin", "HELLO\r\n")});
    ASSERT_TRUE(r.exited) << harness::Describe(r);
    EXPECT_EQ(r.exitStatus, 200) << harness::Describe(r);
    EXPECT_TRUE(EndsWith(r.out, ResultLine(200))) << r.out;
    EXPECT_EQ(r.err, "Zentag: cannot connect to " + Loopback().Text() + " port 9100: Connection refused\n");
}

TEST_F(NetworkCausesE2ETest, AHostNameThatDoesNotResolveIsNamed)
{
    // An empty label: refused by the resolver itself, no name server is asked.
    const harness::RunResult r = RunZentag({"/ip:printer..invalid", "/get_devicename"});
    ASSERT_TRUE(r.exited) << harness::Describe(r);
    EXPECT_NE(r.exitStatus, 0) << harness::Describe(r);
    EXPECT_TRUE(StartsWith(r.err, "Zentag: cannot resolve host name printer..invalid: ")) << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
}

TEST_F(NetworkCausesE2ETest, AnUnansweredSnmpRequestNamesAddressPortAndTimeOut)
{
    StartPrinter(R"({"snmp":{"silent":true}})");
    const harness::RunResult r = RunOn(Channel::Address, {"/get_devicename"});
    ASSERT_TRUE(r.exited) << harness::Describe(r);
    EXPECT_NE(r.exitStatus, 0) << harness::Describe(r);
    const std::string port = ::geteuid() == 0 ? "161" : "16100";
    // The fixture's system image gives the SNMP library 5000 ms per request, which
    // the test's clock (a quarter of real time) makes 1250 ms that the user waited.
    EXPECT_EQ(r.err, "Zentag: SNMP request to " + Loopback().Text() + " port " + port + ": no answer within 1250 ms\n");
}

// What the printer answered instead of the object asked for: the status block here,
// whose identifier the line names (the simulator's enterprise number is the
// program's, 99999).
TEST_F(NetworkCausesE2ETest, AnSnmpErrorAnswerIsNamed)
{
    const std::string status = "1.3.6.1.4.1.99999.3.3.9.1.6.1.0";
    // The first 31 bytes of a status block.
    const std::string short31 = "8020423745300001" + std::string(46, '0');
    const struct {
        const char* what;
        std::string script;
        std::string cause;
    } cases[] = {
        {"noSuchObject", R"({"exception":"noSuchObject"})", "the printer has no object " + status + " (noSuchObject)"},
        {"genErr", R"({"error_status":5})", "the printer answered " + status + " with genErr (error status 5)"},
        {"another object", R"({"answer_oid":"1.3.6.1.2.1.1.5.0"})",
         "the printer answered for another object than " + status},
        {"31 bytes", R"({"hex":")" + short31 + R"("})",
         "the printer's status block " + status + " has 31 bytes, not 32"},
    };
    StartPrinter();
    const std::string port = ::geteuid() == 0 ? "161" : "16100";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Printer().Set(R"({"snmp":{"objects":{"status":)" + c.script + "}}}"));
        const harness::RunResult r = RunOn(Channel::Address, {"/get_devicename"});
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, 44) << harness::Describe(r);
        EXPECT_TRUE(EndsWith(r.out, ResultLine(300))) << r.out;
        EXPECT_EQ(r.err, "Zentag: SNMP request to " + Loopback().Text() + " port " + port + ": " + c.cause + "\n");
    }
}

// A printer that is not idle ends the command with result 0; the line names the
// state and the error word it comes from.
TEST_F(NetworkCausesE2ETest, APrinterThatIsNotIdleNamesItsState)
{
    StartPrinter(R"({"printer":{"error_word":8192}})");
    const harness::RunResult r = RunOn(Channel::Address, {"/get_devicename"});
    ASSERT_TRUE(r.exited) << harness::Describe(r);
    EXPECT_EQ(r.exitStatus, 1) << harness::Describe(r);
    EXPECT_EQ(r.out, ResultLine(0));
    EXPECT_EQ(r.err, "Zentag: the printer is not idle: printer state 0x3013 (the printer reports error word 0x2000)\n");
}

// A network printer that stays busy after a package: the run ends with result 0
// after its minute of polling (a few real seconds on the clock of long limits) and
// says what the printer reported.
TEST_F(NetworkCausesE2ETest, APrinterBusyAfterTheTransferNamesItsStatus)
{
    Root().SetEnv("ZENTAG_TIME_SCALE", harness::kLongLimitTimeScaleText);
    StartPrinter(R"({"printer":{"hr_printer_status":4}})");
    TemplateSpec label;
    label.title = "LABEL";
    label.body = Body(100);
    const std::string path = WriteData("label.rpk", Package("HX-5170K", {label}));
    const harness::RunResult r = RunOn(Channel::Address, {"/send_rpk:" + path});
    ASSERT_TRUE(r.exited) << harness::Describe(r);
    EXPECT_EQ(r.exitStatus, 1) << harness::Describe(r);
    EXPECT_TRUE(EndsWith(r.out, "Transferring label.rpk\n" + ResultLine(0))) << r.out;
    // The minute of polling at a twentieth of real time.
    EXPECT_EQ(r.err, "Zentag: the printer is not idle: hrPrinterStatus 4 (printing) for 3 s after the transfer\n");
}

// A network namespace of the test's own (loopback up, so the address is routed)
// whose firewall rejects every SNMP datagram on its way out.
class FirewalledNamespace {
public:
    FirewalledNamespace(const std::string& name, int port) : name_(name)
    {
        if (::geteuid() != 0) {
            skip_ = "a network namespace and its firewall need root";
            return;
        }
        for (const char* tool : {kIp, kNft}) {
            if (::access(tool, X_OK) != 0) {
                skip_ = std::string(tool) + " is not installed (scripts/install-deps installs it)";
                return;
            }
        }
        if (!Run({kIp, "netns", "add", name_})) {
            skip_ = "cannot make a network namespace: " + error_;
            return;
        }
        made_ = true;
        ready_ = Run({kIp, "-n", name_, "link", "set", "lo", "up"}) &&
                 Run({kIp, "netns", "exec", name_, kNft, "add table inet zentag"}) &&
                 Run({kIp, "netns", "exec", name_, kNft,
                      "add chain inet zentag out { type filter hook output priority 0 ; }"}) &&
                 Run({kIp, "netns", "exec", name_, kNft,
                      "add rule inet zentag out udp dport " + std::to_string(port) + " reject"});
    }
    ~FirewalledNamespace()
    {
        if (made_) Run({kIp, "netns", "delete", name_});
    }
    FirewalledNamespace(const FirewalledNamespace&) = delete;
    FirewalledNamespace& operator=(const FirewalledNamespace&) = delete;

    const std::string& SkipReason() const { return skip_; }
    bool Ready() const { return ready_; }
    const std::string& Error() const { return error_; }
    // The command that runs the rest of its line inside the namespace.
    std::vector<std::string> Launcher() const { return {kIp, "netns", "exec", name_}; }

private:
    static constexpr const char* kIp = "/usr/sbin/ip";
    static constexpr const char* kNft = "/usr/sbin/nft";

    bool Run(const std::vector<std::string>& argv)
    {
        harness::ProcessSpec spec;
        spec.path = argv[0];
        spec.argv = argv;
        spec.timeout = std::chrono::milliseconds(20000);
        const harness::RunResult r = harness::RunProcess(spec);
        if (r.exited && r.exitStatus == 0) return true;
        error_ = harness::Describe(r);
        return false;
    }

    std::string name_;
    std::string skip_;
    std::string error_;
    bool made_ = false;
    bool ready_ = false;
};

TEST_F(NetworkCausesE2ETest, AnSnmpRequestTheLocalFirewallRejectsIsNamed)
{
    const int port = ::geteuid() == 0 ? 161 : 16100;
    const FirewalledNamespace ns("zentag-fw-" + std::to_string(::getpid()), port);
    if (!ns.SkipReason().empty()) GTEST_SKIP() << ns.SkipReason();
    ASSERT_TRUE(ns.Ready()) << ns.Error();

    const harness::RunResult r = RunThrough(ns.Launcher());
    ASSERT_TRUE(r.exited) << harness::Describe(r);
    EXPECT_EQ(r.exitStatus, 44) << harness::Describe(r);
    EXPECT_TRUE(EndsWith(r.out, ResultLine(300))) << r.out;
    EXPECT_EQ(r.err, "Zentag: SNMP request to " + Loopback().Text() + " port " + std::to_string(port) +
                         ": the system's firewall does not let the request out (Operation not permitted)\n");
}

// A network namespace of its own has its loopback interface down: the system has no
// route to any address, as for a printer on a network the machine is not on.
TEST_F(NetworkCausesE2ETest, AnSnmpRequestWithoutARouteNamesTheSystemsReason)
{
    const char* unshare = "/usr/bin/unshare";
    harness::ProcessSpec probe;
    probe.path = unshare;
    probe.argv = {unshare, "--net", "/bin/true"};
    const harness::RunResult probed = harness::RunProcess(probe);
    if (!probed.exited || probed.exitStatus != 0)
        GTEST_SKIP() << "a network namespace of its own needs root: " << probed.err;

    const harness::RunResult r = RunThrough({unshare, "--net"});
    ASSERT_TRUE(r.exited) << harness::Describe(r);
    EXPECT_EQ(r.exitStatus, 44) << harness::Describe(r);
    EXPECT_TRUE(EndsWith(r.out, ResultLine(300))) << r.out;
    const std::string port = ::geteuid() == 0 ? "161" : "16100";
    EXPECT_EQ(r.err, "Zentag: SNMP request to " + Loopback().Text() + " port " + port + ": Network is unreachable\n");
}

TEST_F(NetworkCausesE2ETest, ARunThatGetsOverAnUnansweredRequestSaysNothing)
{
    // The printer is down for a while after the restart: the program asks until it
    // answers again.
    StartPrinter();
    Expect(Channel::Address, {"/reboot"}, 0, "Succeeded.\n");
}

TEST_F(NetworkCausesE2ETest, ATlsFailureIsGivenInCurlsWords)
{
    if (!HttpsAvailable()) GTEST_SKIP() << "the printer's HTTPS port 443 needs a root test run";
    StartPrinter(R"({"printer":{"https_support":true,"login_mode":1}})");
    // The printer's certificate authority is not trusted.
    Root().WriteFile(Root().SystemDir() + "/HKCU.reg", "Windows Registry Editor Version 5.00\r\n\r\n");
    const harness::RunResult r =
        RunOn(Channel::Address, {"/send_bin:" + WriteData("hello.bin", "HELLO\r\n"),
                                 std::string("/secure_transfer_password:") + kPrinterPassword});
    ASSERT_TRUE(r.exited) << harness::Describe(r);
    EXPECT_NE(r.exitStatus, 0) << harness::Describe(r);
    EXPECT_TRUE(StartsWith(r.err, "Zentag: HTTPS request to " + Loopback().Text() + " port 443: SSL certificate"))
        << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_EQ(Printer().Connections("tcp").size(), 0u);
}

} // namespace
} // namespace e2e
