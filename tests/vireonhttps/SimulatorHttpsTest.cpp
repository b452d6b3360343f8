// The HTTPS client through its library against the printer simulator's HTTPS
// port: logins, certificates, large bodies and the status of the answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "ConsoleCapture.h"
#include "HttpsLibrary.h"
#include "SimulatorNetFixture.h"
#include "connections/Vireon.h"
#include "platform/process/ModuleName.h"
#include "platform/registry/Registry.h"

namespace {

// The HTTPS client against the simulator's HTTPS port.
class SimulatorHttpsTest : public SimulatorNetTest {
protected:
    void SetUp() override
    {
        if (!HttpsAvailable()) GTEST_SKIP() << "the simulator's HTTPS port 443 needs a root test run";
        SimulatorNetTest::SetUp();
    }
};

TEST_F(SimulatorHttpsTest, InquiryWithDigestLogin)
{
    TrustSimulatorCa();
    Vireon client(Address(), kPassword, true, BuiltHttpsLibrary());
    EXPECT_EQ(client.InquireModelCode(), -1);
    EXPECT_EQ(client.InquireModelCode(), -1);

    // One inquiry: refused without credentials, then accepted with them.
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        EXPECT_NE(r.find(harness::Simulator::Field("method", "Post")), std::string::npos) << r;
        EXPECT_NE(r.find(harness::Simulator::Field("target", "vireon/pjl")), std::string::npos) << r;
        EXPECT_NE(r.find("\"content-type\":\"application/octet-stream\""), std::string::npos) << r;
        EXPECT_NE(r.find("\"user-agent\":\"TVAdmin\""), std::string::npos) << r;
        EXPECT_EQ(r.find("\"accept\""), std::string::npos) << r;
    }
    EXPECT_NE(requests[0].find(harness::Simulator::Field("auth", "missing")), std::string::npos);
    EXPECT_NE(requests[1].find(harness::Simulator::Field("auth_scheme", "Digest")), std::string::npos);
    EXPECT_NE(requests[1].find(harness::Simulator::Field("auth", "ok")), std::string::npos);

    const std::string received = Sim().ReceivedAll("https");
    const std::string inquiry = "\x1b%-12345X@PJL\r\n@PJL INQUIRE TVMODELCODE\r\n\x1b%-12345X";
    EXPECT_NE(received.find("\r\n\r\n" + inquiry), std::string::npos);
    EXPECT_NE(received.find("Post vireon/pjl HTTP/1.1\r\n"), std::string::npos);
    EXPECT_NE(received.find("Content-Type:application/octet-stream\r\n"), std::string::npos);
    EXPECT_EQ(received.find(kPassword), std::string::npos); // never in the clear
}

TEST_F(SimulatorHttpsTest, LargeFileAfterA401IsSentTwiceWithAPause)
{
    TrustSimulatorCa();
    platform::FakeClock clock;
    platform::ScopedClockOverride useClock(clock);
    Vireon client(Address(), kPassword, true, BuiltHttpsLibrary());
    const std::string data = Pattern(20000);
    testsupport::ConsoleCapture printed;
    EXPECT_EQ(client.Send(2, 1, data.data(), static_cast<uint32_t>(data.size())), -1);
    const std::string out = printed.Take();

    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        EXPECT_NE(r.find(harness::Simulator::Field("target", "/vireon/firmware")), std::string::npos);
        EXPECT_NE(r.find(harness::Simulator::Field("body_bytes", 20000)), std::string::npos);
    }
    // The 5 s pause before the answer of the resent body, then the completing
    // progress steps of 100 ms.
    const std::vector<uint32_t> sleeps = clock.Sleeps();
    ASSERT_FALSE(sleeps.empty());
    EXPECT_EQ(sleeps.front(), 5000u);
    for (size_t i = 1; i < sleeps.size(); ++i) {
        EXPECT_EQ(sleeps[i], 100u);
    }
    const std::string end = "\rTransfer progress: 100%\n";
    ASSERT_GE(out.size(), end.size());
    EXPECT_EQ(out.substr(out.size() - end.size()), end);
    EXPECT_EQ(out.rfind("\rTransfer progress: 0%", 0), 0u);
}

TEST_F(SimulatorHttpsTest, NoPauseWithoutA401)
{
    TrustSimulatorCa();
    ASSERT_TRUE(Sim().Set(R"({"https":{"auth":[]}})"));
    platform::FakeClock clock;
    platform::ScopedClockOverride useClock(clock);
    Vireon client(Address(), "", true, BuiltHttpsLibrary());
    const std::string data = Pattern(20000);
    testsupport::ConsoleCapture printed;
    EXPECT_EQ(client.Send(2, 1, data.data(), static_cast<uint32_t>(data.size())), -1);
    EXPECT_EQ(Requests().size(), 1u);
    for (uint32_t ms : clock.Sleeps()) {
        EXPECT_EQ(ms, 100u);
    }
}

// The body sizes of the HTTPS requests, as the simulator recorded them.
std::vector<long long> BodySizes(const std::vector<std::string>& requests)
{
    std::vector<long long> sizes;
    const std::string key = "\"body_bytes\":";
    for (const std::string& r : requests) {
        const size_t at = r.find(key);
        sizes.push_back(at == std::string::npos ? -1 : std::atoll(r.c_str() + at + key.size()));
    }
    return sizes;
}

TEST_F(SimulatorHttpsTest, WrongPasswordSendsALargeBodyTwiceAtMost)
{
    TrustSimulatorCa();
    platform::FakeClock clock;
    platform::ScopedClockOverride useClock(clock);
    Vireon client(Address(), "wrong", true, BuiltHttpsLibrary());
    const std::string data = Pattern(300000);
    testsupport::ConsoleCapture printed;
    const int32_t result = client.Send(2, 1, data.data(), static_cast<uint32_t>(data.size()));
    EXPECT_EQ(result, 301);

    // Once without credentials, once with the wrong ones; then the request ends.
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].find(harness::Simulator::Field("auth", "missing")), std::string::npos);
    EXPECT_NE(requests[1].find(harness::Simulator::Field("auth", "wrong")), std::string::npos);
    EXPECT_EQ(BodySizes(requests), (std::vector<long long>{300000, 300000}));
}

// Long enough that a peer trickling it holds a client far beyond its limits.
std::string PaddedAnswer() { return R"({\"pad\":\")" + std::string(600, 'x') + R"(\",\"status\":0,\"x\":1})"; }

struct TrickleCase {
    const char* what;
    std::string settings;
    const char* password;
    size_t size; // of the request body
};

// A peer that trickles its answer cannot hold a request: receiving ends within
// the limit of the end of the send, and the request fails.
TEST_F(SimulatorHttpsTest, TrickledAnswersEndTheRequest)
{
    TrustSimulatorCa();
    const TrickleCase cases[] = {
        {"header block trickles", R"({"https":{"auth":[],"trickle":2}})", "", 50},
        {"body trickles after its headers",
         R"({"https":{"auth":[],"trickle":2,"trickle_after":100,"body":")" + PaddedAnswer() + R"("}})", "", 50},
        // The 401 comes whole; the answer to the resent large body trickles.
        {"answer to the credentials trickles",
         R"({"https":{"trickle":2,"trickle_after":400,"body":")" + PaddedAnswer() + R"("}})", kPassword, 20000},
    };
    // Far beyond the two exchanges and the pause a request may take; a client
    // held by the peer stays until the peer has sent everything.
    constexpr auto kHang = std::chrono::seconds(120);
    for (const TrickleCase& c : cases) {
        ASSERT_TRUE(Sim().Reset());
        ASSERT_TRUE(Sim().Set(c.settings)) << c.what;
        Vireon client(Address(), c.password, true, BuiltHttpsLibrary());
        const std::string data = Pattern(c.size);
        const auto start = std::chrono::steady_clock::now();
        testsupport::ConsoleCapture printed;
        const int32_t result = client.Send(1, 1, data.data(), static_cast<uint32_t>(data.size()));
        EXPECT_EQ(result, 301) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, kHang) << c.what;
    }
}

// A printer that takes the body slowly holds the request as long as bytes move:
// the time limit is that of a step without progress, not of the whole transfer.
TEST_F(SimulatorHttpsTest, SlowPrinterIsGivenTimeWhileItTakesTheBody)
{
    TrustSimulatorCa();
    // The limit of 150,000 bytes is 8 s, which the program clock makes 2 s.
    const std::string data = Pattern(150000);
    const struct {
        const char* what;
        int readRate; // bytes a program second
        int32_t result;
    } cases[] = {
        // 15 program seconds in all, twice the limit, with bytes moving all the time.
        {"steady at 10 kB/s", 10000, -1},
        // 100 bytes a second: the body leaves the client's socket a TLS record
        // at a time, minutes apart, far beyond the limit without progress.
        {"all but stopped", 100, 301},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Sim().Reset());
        ASSERT_TRUE(Sim().Set(R"({"https":{"auth":[],"read_rate":)" + std::to_string(c.readRate) + "}}"));
        const size_t before = Requests().size();
        Vireon client(Address(), "", true, BuiltHttpsLibrary());
        testsupport::ConsoleCapture printed;
        EXPECT_EQ(client.Send(2, 1, data.data(), static_cast<uint32_t>(data.size())), c.result);
        const std::string out = printed.Take();
        const std::vector<std::string> requests = Requests();
        if (c.result == -1) {
            ASSERT_EQ(requests.size(), before + 1);
            EXPECT_NE(requests.back().find(harness::Simulator::Field("body_bytes", 150000)), std::string::npos);
            const std::string end = "\rTransfer progress: 100%\n";
            EXPECT_EQ(out.substr(out.size() - std::min(out.size(), end.size())), end);
        } else {
            EXPECT_EQ(requests.size(), before); // the printer never had the whole body
        }
    }
}

TEST_F(SimulatorNetTest, WithoutItsLibraryEveryRequestFailsAtItsStart)
{
    TrustSimulatorCa();
    Root().WriteFile("broken/VireonHttps.so", "not a library\n");
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"missing", Root().PathOf("none/VireonHttps.so")},
        {"not a library", Root().PathOf("broken/VireonHttps.so")},
        {"a library without its functions",
         std::string(ZENTAG_BIN_DIR) + "/" + platform::ModuleFileName("TvlSNMP.dll")},
    };
    for (const auto& c : cases) {
        Vireon client(Address(), kPassword, true, c.path);
        EXPECT_EQ(client.InquireModelCode(), 301) << c.what;
        const std::string data = Pattern(20000);
        testsupport::ConsoleCapture printed;
        const int32_t result = client.Send(2, 1, data.data(), static_cast<uint32_t>(data.size()));
        EXPECT_EQ(result, 301) << c.what;
    }
    EXPECT_TRUE(Sim().Connections("https").empty());
}

struct HttpsCase {
    const char* what;
    const char* settings; // simulator settings; empty: as it starts
    const char* password;
    bool trustCa;
    bool relax;
    int32_t result;
    size_t requests;         // requests the simulator saw
    const char* tlsSan = ""; // the name its certificate gives; empty: its address
};

// A name that no loopback address has.
constexpr const char* kOtherHost = "DNS:printer.invalid";

const HttpsCase kHttpsCases[] = {
    {"wrong password: two 401 in a row", "", "wrong", true, false, 301, 2},
    {"Basic only: credentials never sent", R"({"https":{"auth":["Basic"]}})", kPassword, true, false, 301, 1},
    {"Basic and Digest: Digest chosen", R"({"https":{"auth":["Basic","Digest"]}})", kPassword, true, false, -1, 2},
    {"NTLM", R"({"https":{"auth":["NTLM"]}})", kPassword, true, false, -1, 3},
    {"NTLM with a wrong password", R"({"https":{"auth":["NTLM"]}})", "wrong", true, false, 301, 3},
    {"unknown CA refused", "", kPassword, false, false, 301, 0},
    {"relaxed checks accept the unknown CA", "", kPassword, false, true, -1, 2},
    {"certificate of another host refused", "", kPassword, true, false, 301, 0, kOtherHost},
    {"relaxed checks accept another host", "", kPassword, true, true, -1, 2, kOtherHost},
    {"status 5", R"({"https":{"json_status":5}})", kPassword, true, false, 309, 2},
    {"status as the last member", R"({"https":{"body":"{\"modelcode\":\"4537\",\"status\":0}"}})", kPassword, true,
     false, -1, 2},
    {"status as text", R"({"https":{"body":"{\"status\":\"ok\",\"x\":1}"}})", kPassword, true, false, 301, 2},
    // Only the answer's own member counts.
    {"status 0 of a nested object", R"({"https":{"body":"{\"result\":{\"status\":0},\"status\":1}"}})", kPassword, true,
     false, 301, 2},
    {"answer that is no object", R"({"https":{"body":"[{\"status\":0}]"}})", kPassword, true, false, 301, 2},
    {"redirect", R"({"https":{"auth":[],"status":302,"location":"https://127.0.0.1/elsewhere"}})", kPassword, true,
     false, 301, 1},
    {"server error", R"({"https":{"auth":[],"status":500}})", kPassword, true, false, 301, 1},
};

class SimulatorHttpsCaseTest : public SimulatorHttpsTest, public ::testing::WithParamInterface<HttpsCase> {};

TEST_P(SimulatorHttpsCaseTest, ResultAndRequests)
{
    const HttpsCase& c = GetParam();
    if (*c.tlsSan != '\0') {
        StartSimulator(c.tlsSan);
    }
    if (*c.settings != '\0') {
        ASSERT_TRUE(Sim().Set(c.settings));
    }
    if (c.trustCa) {
        TrustSimulatorCa();
    }
    if (c.relax) {
        ASSERT_EQ(platform::Registry::SetDword(platform::Hive::CurrentUser, kProgramRegistryKey,
                                               Vireon::kRelaxChecksValue, 1),
                  platform::RegStatus::Ok);
    }
    Vireon client(Address(), c.password, true, BuiltHttpsLibrary());
    EXPECT_EQ(client.InquireModelCode(), c.result) << c.what;
    const auto requests = Requests();
    EXPECT_EQ(requests.size(), c.requests) << c.what;
    for (const auto& r : requests) {
        EXPECT_EQ(r.find(harness::Simulator::Field("auth_scheme", "Basic")), std::string::npos) << c.what << ": " << r;
    }
    if ((!c.trustCa || *c.tlsSan != '\0') && !c.relax) {
        // Refused for its certificate, once per attempt. The simulator records
        // what it saw a moment after the client has seen it.
        EXPECT_TRUE(Sim().WaitForEvents({"\"transport\":\"https\"", "\"event\":\"connect\""}, 3)) << c.what;
        EXPECT_EQ(Sim().Connections("https").size(), 3u) << c.what;
    }
    if (!c.trustCa && !c.relax) {
        // An unknown authority is refused at the handshake itself.
        EXPECT_TRUE(Sim().WaitForEvents({"\"transport\":\"https\"", "tls_error"}, 3)) << c.what;
        EXPECT_EQ(Sim().EventsWith({"\"transport\":\"https\"", "tls_error"}).size(), 3u) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SimulatorHttpsCaseTest, ::testing::ValuesIn(kHttpsCases),
                         [](const ::testing::TestParamInfo<HttpsCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) {
                                     name += *p;
                                 }
                             }
                             return name;
                         });

} // namespace
