// Transfers over the printer's HTTPS management interface: taken only for a printer
// given by address that offers HTTPS transfers and asks for its login password, and
// only with that password.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Packages.h"
#include "TargetE2ETest.h"

namespace e2e {
namespace {

using harness::Simulator;

const std::string kRaster("\x1b\x69\x61\x01", 4);
const std::string kLeaveRaster("\x1b\x69\x61\xff", 4);

TemplateSpec Layout()
{
    TemplateSpec t;
    t.title = "LABEL";
    t.body = Body(20000); // more than one progress step
    return t;
}

class HttpsE2ETest : public TargetE2ETest {
protected:
    void SetUp() override
    {
        if (!HttpsAvailable()) GTEST_SKIP() << "the printer's HTTPS port 443 needs a root test run";
        TargetE2ETest::SetUp();
    }

    // The bodies of the HTTPS requests to the firmware path that passed the login.
    std::vector<std::string> FirmwareBodies()
    {
        Settle();
        std::vector<std::string> bodies;
        for (const std::string& line :
             Printer().EventsWith({Simulator::Field("event", "request"), Simulator::Field("target", "/vireon/firmware"),
                                   Simulator::Field("auth", "ok")})) {
            const std::string key = "\"body_file\":\"";
            const size_t at = line.find(key);
            if (at == std::string::npos) continue;
            const size_t end = line.find('"', at + key.size());
            bodies.push_back(Root().ReadFile(line.substr(at + key.size(), end - at - key.size())));
        }
        return bodies;
    }
    size_t Requests()
    {
        Settle();
        return Events("request");
    }
};

// The printer offers HTTPS transfers (feature list) and its login-mode value 1 asks
// for the password.
constexpr const char* kLoginForTransfers = R"({"printer":{"https_support":true,"login_mode":1}})";

TEST_F(HttpsE2ETest, PackageGoesOverHttpsWithThePrintersPassword)
{
    StartPrinter(kLoginForTransfers);
    const std::string package = Package("HX-5170K", {Layout()});
    const std::string path = WriteData("label.rpk", package);
    const harness::RunResult r =
        RunOn(Channel::Address, {"/send_rpk:" + path, std::string("/secure_transfer_password:") + kPrinterPassword});
    ASSERT_TRUE(r.exited) << harness::Describe(r);
    EXPECT_EQ(r.exitStatus, 0) << harness::Describe(r);
    // Into a pipe the long request's progress records stay out.
    EXPECT_EQ(r.out.rfind(kWarning + "Transferring label.rpk\n", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("Transfer progress"), std::string::npos) << r.out;
    const std::string end = "\nVerifying label.rpk\nSucceeded.\n";
    EXPECT_TRUE(r.out.size() > end.size() && r.out.compare(r.out.size() - end.size(), end.size(), end) == 0) << r.out;

    EXPECT_EQ(FirmwareBodies(), (std::vector<std::string>{kRaster, package, kLeaveRaster}));
    EXPECT_EQ(Printer()
                  .EventsWith({Simulator::Field("event", "request"), Simulator::Field("target", "vireon/pjl"),
                               Simulator::Field("auth", "ok")})
                  .size(),
              1u);
    EXPECT_EQ(Stored("LABEL", 1), 1u);
    EXPECT_EQ(ReceivedOverTcp(0), "");
}

TEST_F(HttpsE2ETest, WithoutTheRightPasswordNothingIsSent)
{
    StartPrinter(kLoginForTransfers);
    const std::string path = WriteData("label.rpk", Package("HX-5170K", {Layout()}));
    Expect(Channel::Address, {"/send_rpk:" + path}, 308 & 0xFF, kWarning + ResultLine(308));
    EXPECT_EQ(Requests(), 0u);
    // A wrong password fails the model-code inquiry, before any transfer, and
    // the line on standard error says so.
    const harness::RunResult r = RunOn(Channel::Address, {"/send_rpk:" + path, "/secure_transfer_password:wrong"});
    ASSERT_TRUE(r.exited) << harness::Describe(r);
    EXPECT_EQ(r.exitStatus, 301 & 0xFF) << harness::Describe(r);
    EXPECT_EQ(r.out, kWarning + ResultLine(301));
    EXPECT_EQ(r.err, "Zentag: HTTPS request to " + Loopback().Text() +
                         " port 443: the printer refused the password (HTTP 401 after the login)\n");
    EXPECT_TRUE(FirmwareBodies().empty());
    EXPECT_EQ(ReceivedOverTcp(0), "");
    EXPECT_EQ(Stored("LABEL", 0), 0u);
}

TEST_F(HttpsE2ETest, RawDataAndRestartGoOverHttpsToo)
{
    StartPrinter(kLoginForTransfers);
    const std::string password = std::string("/secure_transfer_password:") + kPrinterPassword;
    const std::string data = "\x1b@HELLO\r\n";
    Expect(Channel::Address, {"/send_bin:" + WriteData("hello.bin", data), password}, 0,
           "Transferring hello.bin\nSucceeded.\n");
    Expect(Channel::Address, {"/reboot", password}, 0, "Succeeded.\n");
    EXPECT_EQ(FirmwareBodies(), (std::vector<std::string>{data, std::string("\x1b\x69\x61\x01\x1b\x69\x55\x78", 8)}));
    EXPECT_EQ(ReceivedOverTcp(0), "");
}

TEST_F(HttpsE2ETest, PrinterTricklingItsAnswersCannotHoldTheRun)
{
    // Every answer goes out 2 bytes a second; the run ends with the channel's
    // failure (the harness gives up on a run held far longer).
    StartPrinter(R"({"printer":{"https_support":true,"login_mode":1},"https":{"trickle":2}})");
    const harness::RunResult r =
        RunOn(Channel::Address, {"/get_free_memory", std::string("/secure_transfer_password:") + kPrinterPassword});
    ASSERT_TRUE(r.exited) << harness::Describe(r);
    EXPECT_EQ(r.exitStatus, 301 & 0xFF) << harness::Describe(r);
    EXPECT_EQ(r.out, ResultLine(301));
    // The cause in the HTTP layer's words.
    EXPECT_EQ(r.err.rfind("Zentag: HTTPS request to " + Loopback().Text() + " port 443: ", 0), 0u) << r.err;
    EXPECT_TRUE(FirmwareBodies().empty());
}

// Each way a printer refuses a request over HTTPS ends with the channel's failure
// and a line that says what the printer did.
TEST_F(HttpsE2ETest, RefusedRequestsNameWhatThePrinterDid)
{
    const std::string printer = R"("printer":{"https_support":true,"login_mode":1})";
    const struct {
        const char* https; // the simulator's "https" section
        const char* password;
        const char* cause;
    } cases[] = {
        {R"({})", "wrong", "the printer refused the password (HTTP 401 after the login)"},
        {R"({"auth":["Basic"]})", kPrinterPassword,
         "the printer offers only login schemes the program does not use (Basic)"},
        {R"({"status":500})", kPrinterPassword, "the printer answered HTTP 500"},
        {R"({"status":302,"location":"https://127.0.0.1/elsewhere"})", kPrinterPassword,
         "the printer answered HTTP 302, a redirect to https://127.0.0.1/elsewhere that is not followed"},
        {R"({"json_status":1})", kPrinterPassword, "the printer's answer has the status 1"},
        {R"({"body":"[{\"status\":0}]"})", kPrinterPassword,
         "the printer's answer is not a JSON object with a \"status\" member"},
    };
    StartPrinter();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.https);
        ASSERT_TRUE(Printer().Reset());
        ASSERT_TRUE(Printer().Set("{" + printer + R"(,"https":)" + c.https + "}"));
        const harness::RunResult r =
            RunOn(Channel::Address, {"/get_free_memory", std::string("/secure_transfer_password:") + c.password});
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, 301 & 0xFF) << harness::Describe(r);
        const auto firstLine = [](const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); };
        EXPECT_EQ(firstLine(r.out), firstLine(ResultLine(301))) << r.out;
        EXPECT_EQ(r.err, "Zentag: HTTPS request to " + Loopback().Text() + " port 443: " + c.cause + "\n");
    }
}

TEST_F(HttpsE2ETest, WithoutTheHttpsLibraryNothingIsSent)
{
    StartPrinter(kLoginForTransfers);
    const std::string folder = CopyProgramFolder();
    ASSERT_EQ(std::remove((folder + "/VireonHttps.so").c_str()), 0);
    const std::string data = "\x1b@HELLO\r\n";
    const harness::RunResult r = RunOn(
        Channel::Address,
        {"/send_bin:" + WriteData("hello.bin", data), std::string("/secure_transfer_password:") + kPrinterPassword});
    ASSERT_TRUE(r.exited) << harness::Describe(r);
    EXPECT_EQ(r.exitStatus, 301 & 0xFF);
    EXPECT_EQ(r.out, "Transferring hello.bin\n" + ResultLine(301));
    // The missing library, named with the loader's reason.
    EXPECT_EQ(r.err, "Zentag: cannot load " + folder +
                         "/VireonHttps.so: cannot open shared object file: No such file or directory\n");
    EXPECT_EQ(Requests(), 0u);
    EXPECT_EQ(ReceivedOverTcp(0), "");
}

TEST_F(HttpsE2ETest, OtherTargetsAndLoginModesKeepToRawTcp)
{
    const std::string data = "\x1b@HELLO\r\n";
    const struct {
        const char* config;
        Channel channel;
        int exitStatus;
        std::string out;
        bool overTcp;
    } cases[] = {
        // A print queue never uses HTTPS, whatever the printer offers.
        {kLoginForTransfers, Channel::LanQueue, 0, "Transferring hello.bin\nSucceeded.\n", true},
        // A login mode that does not ask for the password keeps transfers on port 9100.
        {R"({"printer":{"https_support":true,"login_mode":0}})", Channel::Address, 0,
         "Transferring hello.bin\nSucceeded.\n", true},
        // A printer that wants its password but offers no HTTPS transfer cannot be served.
        {R"({"printer":{"https_support":false,"login_mode":1}})", Channel::Address, 301 & 0xFF,
         "Transferring hello.bin\n" + ResultLine(301), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        StartPrinter(c.config);
        Expect(
            c.channel,
            {"/send_bin:" + WriteData("hello.bin", data), std::string("/secure_transfer_password:") + kPrinterPassword},
            c.exitStatus, c.out);
        EXPECT_EQ(ReceivedOverTcp(c.overTcp ? 1 : 0), c.overTcp ? data : "");
        EXPECT_EQ(Requests(), 0u);
    }
}

} // namespace
} // namespace e2e
