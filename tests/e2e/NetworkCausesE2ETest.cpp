// A run that fails on the network names the cause on standard error, one line
// beside its result line: the connection that was refused, the name that does not
// resolve, the SNMP request that got no answer, the TLS failure in curl's words.
// A run that gets over such a failure says nothing of it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "TargetE2ETest.h"

namespace e2e {
namespace {

bool StartsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// One line, and only one.
bool OneLine(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }

class NetworkCausesE2ETest : public TargetE2ETest {};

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
    // The fixture's system image gives the SNMP library 5000 ms per request.
    EXPECT_EQ(r.err, "Zentag: SNMP request to " + Loopback().Text() + " port " + port + ": no answer within 5000 ms\n");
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

    harness::ProcessSpec spec;
    spec.path = unshare;
    spec.argv = {unshare, "--net", ProgramPath(), "/ip:" + Loopback().Text(), "/get_devicename"};
    spec.env = Root().Environment();
    spec.workingDir = Root().Path();
    const harness::RunResult r = harness::RunProcess(spec);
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
