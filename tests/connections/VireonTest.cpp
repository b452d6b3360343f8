// The HTTPS client's decisions that need no server: paths, verb and header,
// scheme choice, the status scan, time limits, the inquiry and its cache.
//
// Where the HTTPS client sends to: the address itself or the address of a queue's port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connections/Vireon.h"
#include "QueueImage.h"

namespace {

// Replaces the network exchange with a scripted answer and records each request.
class ScriptedVireon : public Vireon {
public:
    using Vireon::Vireon;

    // One record per call to SendHttpRequest, so a test can check what each Send or inquiry passed
    // on: kind, host, path, credentials and the payload as bytes.
    struct Request {
        int kind;
        std::string host, path, user, password, data;
    };
    std::vector<Request> requests;
    // When false, SendHttpRequest returns false before it fills in status or body. This is how the
    // tests model a request that failed outright.
    bool succeed = true;
    uint32_t status = 200;
    // By default the answer is HTTP 200 with a top-level status of 0, which GetHttpRequestCode
    // maps to -1. So a Send in a test that changes nothing returns -1.
    std::string body = "{\"status\":0,\"message\":\"ok\"}";

    bool SendHttpRequest(int kind, std::string host, std::string path, std::string user, std::string password,
                         const void* data, uint32_t size, uint32_t* httpStatus, std::string* responseBody) override
    {
        // The payload is copied here, so the record stays usable after the caller's buffer is
        // gone.
        requests.push_back({kind, host, path, user, password, std::string(static_cast<const char*>(data), size)});
        if (!succeed) {
            return false;
        }
        *httpStatus = status;
        // The body is appended rather than assigned, so it extends whatever the caller's string
        // already holds.
        responseBody->append(body);
        return true;
    }
};

TEST(VireonTest, HeadOnlyForKindOne)
{
    Vireon client("127.0.0.1", "", true);
    std::string method = "unchanged";
    std::string header = "unchanged";
    // Kind 1 is the only kind that yields a method and header. It returns 1 and sets "Post" with
    // an octet-stream content type.
    EXPECT_EQ(client.GetHttpHead(1, &method, &header), 1);
    EXPECT_EQ(method, "Post");
    EXPECT_EQ(header, "Content-Type:application/octet-stream");
    // Every other kind, including a negative one, returns -1 and leaves both outputs as they were,
    // so a caller must check the result before using them.
    for (int kind : {0, 2, -1}) {
        std::string m = "unchanged";
        std::string h = "unchanged";
        EXPECT_EQ(client.GetHttpHead(kind, &m, &h), -1) << kind;
        EXPECT_EQ(m, "unchanged");
        EXPECT_EQ(h, "unchanged");
    }
}

TEST(VireonTest, SchemeChoiceNeverBasic)
{
    struct Case {
        uint32_t offered, chosen;
    };
    // The bits are as OfferedSchemes reports them: 0x01 Basic, 0x02 NTLM, 0x04 Passport, 0x08
    // Digest, 0x10 Negotiate. Negotiate is preferred, then NTLM, Passport and Digest. Basic is not
    // chosen in any row, so Basic alone gives 0, as does the bit 0x20.
    const Case cases[] = {
        {0x1F, 0x10},               // everything: Negotiate first
        {0x0F, 0x02},               // no Negotiate: NTLM
        {0x0D, 0x04},               // Basic, Passport, Digest: Passport
        {0x09, 0x08},               // Basic and Digest: Digest
        {0x08, 0x08}, {0x01, 0x00}, // Basic alone is refused
        {0x00, 0x00}, {0x20, 0x00}, // an unknown bit
    };
    Vireon client("127.0.0.1", "", true);
    for (const Case& c : cases) {
        EXPECT_EQ(client.choose_auth_scheme(c.offered), c.chosen) << std::hex << c.offered;
    }
}

TEST(VireonTest, OfferedSchemesFromChallenges)
{
    struct Case {
        std::vector<std::string> headers;
        uint32_t offered;
    };
    // Scheme names match as a whole word at the start of a header, without regard to case.
    // "Digestive" and "Bearer" add nothing. The schemes of several challenge headers are combined:
    // Basic 0x01 with Digest 0x08 gives 0x09. An empty list gives 0.
    const std::vector<Case> cases = {
        {{"Digest realm=\"printer\", nonce=\"abc\", qop=\"auth\""}, 0x08},
        {{"Basic realm=\"printer\""}, 0x01},
        {{"NTLM"}, 0x02},
        {{"NTLM TlRMTVNTUAACAAAA"}, 0x02},
        {{"negotiate"}, 0x10},
        {{"Passport1.4 da-status=failed"}, 0x04},
        {{"Basic realm=\"x\"", "Digest realm=\"x\", nonce=\"n\""}, 0x09},
        {{"Bearer realm=\"x\""}, 0x00},
        {{"Digestive"}, 0x00},
        {{}, 0x00},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Vireon::OfferedSchemes(c.headers), c.offered) << (c.headers.empty() ? "(none)" : c.headers.front());
    }
}

TEST(VireonTest, TimeLimitsAndProgressSteps)
{
    struct Case {
        uint32_t size, limitMs, stepMs;
    };
    // The expected limits grow from a 5000 ms base by 1000 ms per full 50000 bytes. For example,
    // 49999 bytes still give 5000 ms, 50000 bytes give 6000 ms with a 110 ms step, and 2000000
    // bytes give 45000 ms with a 500 ms step.
    const Case cases[] = {
        {50, 5000, 100},
        {10001, 5000, 100},
        {49999, 5000, 100},
        {50000, 6000, 110},
        {2000000, 45000, 500},
        {0, 5000, 100},
        // The largest request: no wrap in the limit or in the step.
        {0xFFFFFFFFu, 85904000u, 859090u},
    };
    // The step is computed from the limit, not from the size. The last row checks that 85904000
    // and 859090 come out with no 32-bit wrap.
    for (const Case& c : cases) {
        EXPECT_EQ(Vireon::TimeLimitMs(c.size), c.limitMs) << c.size;
        EXPECT_EQ(Vireon::ProgressStepMs(Vireon::TimeLimitMs(c.size)), c.stepMs) << c.size;
    }
}

TEST(VireonTest, ResultFromStatusAndBody)
{
    struct Case {
        uint32_t status;
        const char* body;
        int32_t result;
    };
    // A result other than 301 needs HTTP 200 and a body that is wholly one JSON object whose own
    // "status" member is a JSON number. A status of 0 or -0 gives -1, and 5 gives 309. Texts,
    // oversized numbers, nested or quoted matches, arrays, trailing or missing text and empty
    // bodies give 301. Whitespace around the value and around the object is accepted.
    const Case cases[] = {
        {200, "{\"status\":0,\"message\":\"ok\"}", -1},
        {200, "{\"status\" :  5  ,\"message\":\"busy\"}", 309},
        {200, "{\"status\":\t5\t,\"a\":1}", 309},
        {200, "{\"status\":0}", -1}, // the last member of its object
        {200, "{\"a\":1,\"status\": 5 }", 309},
        {200, "{\"status\":\"busy\",\"a\":1}", 301}, // a text, not a number
        {200, "{\"status\":99999999999,\"a\":1}", 301},
        {200, "{\"status\":-0,\"a\":1}", -1},
        // Not JSON: no status to read.
        {200, "{\"status\":+5,\"a\":1}", 301},
        {200, "{\"status\":5x,\"a\":1}", 301},
        {200, "{\"status\":0} and more", 301},
        {200, "{\"status\":0", 301},
        // Only the answer's own member counts; an answer that is no object has none.
        {200, "{\"result\":{\"status\":0},\"status\":1}", 301},
        {200, "{\"result\":{\"status\":0}}", 301},
        {200, "{\"message\":\"\\\"status\\\":0,\"}", 301},
        {200, "[{\"status\":0}]", 301},
        {200, "\"status\":0,", 301},
        {200, " {\"a\":[1,2],\"status\":0}\r\n", -1},
        {200, "{\"status\":1,\"a\":1}", 301},
        {200, "{\"status\":-1,\"a\":1}", 301},
        {200, "{\"statusCode\":0,\"a\":1}", 301},
        {200, "{\"status\" 0,\"a\":1}", 301}, // malformed
        {200, "", 301},
        {401, "{\"status\":0,\"a\":1}", 301},
        {404, "{\"status\":0,\"a\":1}", 301},
        {0, "{\"status\":0,\"a\":1}", 301},
    };
    Vireon client("127.0.0.1", "", true);
    for (const Case& c : cases) {
        EXPECT_EQ(client.GetHttpRequestCode(c.status, c.body), c.result) << c.status << " " << c.body;
    }
}

TEST(VireonTest, StatusValueIsTheMembersJsonText)
{
    Vireon client("127.0.0.1", "", true);
    std::string value = "old";
    // The value is the member's raw JSON text with the surrounding whitespace removed, so a string
    // keeps its quotes and inner spaces.
    ASSERT_TRUE(client.GetResponseStatus("{\"status\": \" a b \" ,\"x\":1}", &value));
    EXPECT_EQ(value, "\" a b \"");
    // A "status" inside a nested object is passed over in favour of the top-level one.
    ASSERT_TRUE(client.GetResponseStatus("{\"x\":{\"status\":1}, \"status\" : 5 }", &value));
    EXPECT_EQ(value, "5");
    value = "old";
    // On failure the output keeps its old text, which the check for "old" below relies on.
    EXPECT_FALSE(client.GetResponseStatus("{\"result\":0,\"x\":1}", &value));
    EXPECT_FALSE(client.GetResponseStatus("{\"Status\":0}", &value)); // member names keep their case
    EXPECT_FALSE(client.GetResponseStatus("\"status\":0", &value));
    EXPECT_EQ(value, "old");
    // A null output pointer gives false even though the member is present.
    EXPECT_FALSE(client.GetResponseStatus("{\"status\":0}", nullptr));
}

TEST(VireonTest, SendChoosesPathAndPassesTheRequest)
{
    // With true as the third argument, the first argument is the host as given, so every request
    // here goes to 127.0.0.7.
    ScriptedVireon client("127.0.0.7", "s3cret", true);
    const std::string data = "firmware bytes";
    // The first argument of Send picks the path: 1 sends to "vireon/pjl", while 0 and 2 send to
    // "/vireon/firmware". The second argument is passed on as the request kind. Each call returns
    // -1 because the default scripted answer has status 0.
    EXPECT_EQ(client.Send(1, 1, data.data(), static_cast<uint32_t>(data.size())), -1);
    EXPECT_EQ(client.Send(0, 2, data.data(), static_cast<uint32_t>(data.size())), -1);
    EXPECT_EQ(client.Send(2, 1, data.data(), static_cast<uint32_t>(data.size())), -1);
    ASSERT_EQ(client.requests.size(), 3u);
    EXPECT_EQ(client.requests[0].path, "vireon/pjl"); // no leading slash, as sent
    EXPECT_EQ(client.requests[1].path, "/vireon/firmware");
    EXPECT_EQ(client.requests[2].path, "/vireon/firmware");
    EXPECT_EQ(client.requests[0].kind, 1);
    EXPECT_EQ(client.requests[1].kind, 2);
    for (const auto& r : client.requests) {
        EXPECT_EQ(r.host, "127.0.0.7");
        // The user is "admin" in each request, and the password is the one the client was built
        // with.
        EXPECT_EQ(r.user, "admin");
        EXPECT_EQ(r.password, "s3cret");
        EXPECT_EQ(r.data, data);
    }
}

TEST(VireonTest, SendResultCodes)
{
    struct Case {
        bool succeed;
        uint32_t status;
        const char* body;
        int32_t result;
    };
    // A request that fails before any answer gives 301, the same code as a non-200 answer.
    const Case cases[] = {
        {false, 200, "{\"status\":0,\"a\":1}", 301}, // the request itself failed
        {true, 200, "{\"status\":0,\"a\":1}", -1},   {true, 200, "{\"status\":5,\"a\":1}", 309},
        {true, 500, "{\"status\":0,\"a\":1}", 301},  {true, 401, "", 301},
    };
    for (const Case& c : cases) {
        // Each case builds a new client, so no answer, record or cached state carries over between
        // cases.
        ScriptedVireon client("127.0.0.7", "", true);
        client.succeed = c.succeed;
        client.status = c.status;
        client.body = c.body;
        const char byte = 'x';
        EXPECT_EQ(client.Send(2, 1, &byte, 1), c.result) << c.status << " " << c.body;
    }
}

TEST(VireonTest, ModelCodeInquiryIsSentOnce)
{
    // The size check below guards that each hex escape ends where intended, since a hex digit
    // right after one would be absorbed and change the length.
    const std::string expected =
        "\x1b%-12345X@PJL\r\n"
        "@PJL INQUIRE TVMODELCODE\r\n"
        "\x1b%-12345X";
    ASSERT_EQ(expected.size(), 50u);
    EXPECT_EQ(Vireon::ModelCodeInquiry(), expected);

    ScriptedVireon client("127.0.0.7", "", true);
    client.body = "{\"status\":5,\"model\":\"x\"}";
    // The first inquiry sends the PJL text to "vireon/pjl" with kind 1 and keeps its result. The
    // second call returns the kept 309 even though the answer now has status 0, and it sends
    // nothing.
    EXPECT_EQ(client.InquireModelCode(), 309);
    client.body = "{\"status\":0,\"model\":\"x\"}"; // a second call must not ask again
    EXPECT_EQ(client.InquireModelCode(), 309);
    ASSERT_EQ(client.requests.size(), 1u);
    EXPECT_EQ(client.requests[0].data, expected);
    EXPECT_EQ(client.requests[0].path, "vireon/pjl");
    EXPECT_EQ(client.requests[0].kind, 1);

    ScriptedVireon failing("127.0.0.7", "", true);
    failing.succeed = false;
    EXPECT_EQ(failing.InquireModelCode(), 301);
    EXPECT_EQ(failing.InquireModelCode(), 301);
    EXPECT_EQ(failing.requests.size(), 1u); // a failure is cached as well
}

TEST(VireonTest, FlagsAndPassword)
{
    Vireon withPassword("127.0.0.1", "pw", true);
    EXPECT_EQ(withPassword.GetPassword(), "pw");
    // A new client starts with HTTP transfer off. In both calls here, SetHttpTransfer returns the
    // value it was given, and IsHttpTransfer then reports that value.
    EXPECT_FALSE(withPassword.IsHttpTransfer());
    EXPECT_TRUE(withPassword.SetHttpTransfer(true));
    EXPECT_TRUE(withPassword.IsHttpTransfer());
    EXPECT_FALSE(withPassword.SetHttpTransfer(false));
    EXPECT_FALSE(withPassword.IsHttpTransfer());

    Vireon noPassword("127.0.0.1", "", true);
    EXPECT_EQ(noPassword.GetPassword(), "");
    EXPECT_EQ(noPassword.Host(), "127.0.0.1");
}

} // namespace

namespace {

class VireonTargetTest : public QueueImageTest {};

TEST_F(VireonTargetTest, HostFromAddressOrQueuePort)
{
    AddQueue("Net Label", "IP_127.0.0.9");
    AddTcpPort("IP_127.0.0.9", "127.0.0.9");
    AddQueue("Usb Label", "USB001");

    // With true as the third argument, the first argument is the host as given. With false, it is
    // looked up as a queue name, and the address of that queue's TCP port is used.
    EXPECT_EQ(Vireon("127.0.0.5", "", true).Host(), "127.0.0.5");
    EXPECT_EQ(Vireon("Net Label", "", false).Host(), "127.0.0.9");
    // A queue on a USB port, or a name with no queue, gives an empty host rather than a failure.
    EXPECT_EQ(Vireon("Usb Label", "", false).Host(), "");
    EXPECT_EQ(Vireon("No Such Queue", "", false).Host(), "");
    // A queue name given as an address target is taken as it is.
    EXPECT_EQ(Vireon("Net Label", "", true).Host(), "Net Label");
}

} // namespace
