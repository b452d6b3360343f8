// The HTTPS client through its library without a server: how its requests fail,
// and what the library shows of itself.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "ConsoleCapture.h"
#include "HttpsLibrary.h"
#include "LoopbackAddress.h"
#include "QueueImage.h"
#include "connections/Vireon.h"
#include "platform/process/SharedLibrary.h"

namespace {

// Adds nothing of its own; the tests below use only its setup.
class VireonHttpsTest : public QueueImageTest {};

TEST_F(VireonHttpsTest, NoServerGivesTheChannelError)
{
    // The port is one that no process listens on, so the connection itself fails and no TLS or
    // HTTP exchange takes place.
    harness::LoopbackAddress address; // nothing listens on its port 443
    Vireon client(address.Text(), "pw", true, BuiltHttpsLibrary());
    const std::string small = Vireon::ModelCodeInquiry();
    EXPECT_EQ(client.Send(1, 1, small.data(), static_cast<uint32_t>(small.size())), 301);
    EXPECT_EQ(client.InquireModelCode(), 301);

    // An empty address fails the same way, with the same 301, rather than reaching any host.
    Vireon empty("", "", true, BuiltHttpsLibrary());
    EXPECT_EQ(empty.Send(2, 1, small.data(), static_cast<uint32_t>(small.size())), 301);
}

TEST_F(VireonHttpsTest, LargeFailedRequestEndsItsProgressLine)
{
    harness::LoopbackAddress address;
    Vireon client(address.Text(), "", true, BuiltHttpsLibrary());
    // At 20000 bytes a request prints progress and at 100 bytes it does not, so the size at which
    // progress starts lies between these two.
    const std::string big(20000, 'f');
    testsupport::ConsoleCapture printed;
    const int32_t result = client.Send(2, 1, big.data(), static_cast<uint32_t>(big.size()));
    const std::string out = printed.Take();
    EXPECT_EQ(result, 301);
    // The thread's first line, then the failure's final line with a line break;
    // nothing after the request has returned.
    EXPECT_EQ(out.rfind("\rTransfer progress: 0%", 0), 0u) << out;
    // Guards the substr below: with fewer than two characters, out.size() - 2 would wrap around
    // and substr would throw.
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out.substr(out.size() - 2), "%\n") << out;

    const std::string small(100, 's');
    EXPECT_EQ(client.Send(2, 1, small.data(), 100), 301);
    // The earlier Take already returned the large request's output, so this sees only what the
    // 100-byte send printed.
    EXPECT_EQ(printed.Take(), ""); // no progress for small requests
}

TEST_F(VireonHttpsTest, PeerThatIsNoTlsServerIsRefused)
{
    harness::LoopbackAddress address;
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    int one = 1;
    // Lets the bind succeed while an earlier socket on port 443 is still in TIME_WAIT.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(443);
    inet_pton(AF_INET, address.Text().c_str(), &addr.sin_addr);
    // Binding a port below 1024 needs privilege, so an unprivileged run skips the test instead of
    // failing it.
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(listener);
        GTEST_SKIP() << "port 443 cannot be bound here";
    }
    ASSERT_EQ(listen(listener, 8), 0);

    // Answers every connection with plain text and closes it.
    std::atomic<int> connections{0};
    std::atomic<bool> done{false};
    std::thread peer([&] {
        while (!done) {
            const int c = accept(listener, nullptr, nullptr);
            if (c < 0) {
                break;
            }
            ++connections;
            // Plain HTTP where the client expects a TLS handshake, so the handshake fails on every
            // connection.
            const char reply[] = "HTTP/1.1 200 OK\r\n\r\n{\"status\":0}";
            (void)!write(c, reply, sizeof reply - 1);
            close(c);
        }
    });

    Vireon client(address.Text(), "", true, BuiltHttpsLibrary());
    const std::string data = Vireon::ModelCodeInquiry();
    EXPECT_EQ(client.Send(1, 1, data.data(), static_cast<uint32_t>(data.size())), 301);
    EXPECT_EQ(connections.load(), 3); // three attempts, then the request fails

    done = true;
    // Shutting the listener down makes the blocked accept in the peer thread return an error,
    // which ends its loop; without this step join would wait forever.
    shutdown(listener, SHUT_RDWR);
    close(listener);
    peer.join();
}

TEST(VireonLibraryTest, ExportsItsCFunctionsOnly)
{
    platform::SharedLibrary module(BuiltHttpsLibrary());
    ASSERT_TRUE(module.IsLoaded()) << module.LoadError();
    for (const char* name :
         {"vireon_https_open", "vireon_https_set_credentials", "vireon_https_exchange", "vireon_https_close"}) {
        EXPECT_NE(module.Symbol(name), nullptr) << name;
    }
    // The mangled name of a C++ member must not resolve: only the four extern "C" names above are
    // visible.
    EXPECT_EQ(module.Symbol("_ZN11vireonhttps12HttpsSession4OpenERK18VireonHttpsRequestPiS4_"), nullptr);
}

} // namespace
