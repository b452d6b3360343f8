// The harness's Simulator class against the real simulator: start, control, record,
// and the failures it must report instead of hanging.
#include "LoopbackAddress.h"
#include "Simulator.h"
#include "TestRoot.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

harness::SimulatorOptions Options(const harness::LoopbackAddress& address, const harness::TestRoot& root)
{
    harness::SimulatorOptions options;
    options.address = address.Text();
    options.stateDir = root.PathOf("sim");
    // Without root, fixed explicit ports are set. As root, the options keep their own port values.
    if (::geteuid() != 0) {
        options.tcpPort = 19100;
        options.httpsPort = 10443;
        options.snmpPort = 10161;
    }
    return options;
}

// Returns true only when the connection succeeds and every byte goes out in one send. MSG_NOSIGNAL
// turns a peer that closed into an error instead of a SIGPIPE in the test process. The socket is
// closed either way, which gives the simulator its close event.
bool SendTcp(const std::string& address, int port, const std::string& bytes)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0 &&
              ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return ok;
}

// Reads ready.json from the simulator's state directory. It parses the number after the 7
// characters of `"pid": `, and returns -1 when that key is absent.
int PidOf(const harness::Simulator& sim)
{
    std::ifstream in(sim.StateDir() + "/ready.json");
    std::stringstream text;
    text << in.rdbuf();
    const std::string json = text.str();
    const std::size_t at = json.find("\"pid\": ");
    return at == std::string::npos ? -1 : std::stoi(json.substr(at + 7));
}

TEST(SimulatorHarness, StartsRecordsAndTakesSettings)
{
    harness::TestRoot root;
    harness::LoopbackAddress address;
    harness::SimulatorOptions options = Options(address, root);
    // The model set here is read back through the state operation below.
    options.configJson = R"({"printer":{"model":"F"}})";
    harness::Simulator sim(options);
    ASSERT_TRUE(sim.Running()) << sim.ErrorOutput();
    EXPECT_TRUE(root.Exists(sim.CaFile()));
    EXPECT_NE(sim.Control(R"({"op":"state"})").find(R"("model": "F")"), std::string::npos);

    // Built with an explicit length of three. The simulator records these bytes as an event named
    // "status" (checked below).
    const std::string status("\x1b\x69\x53", 3);
    ASSERT_TRUE(SendTcp(sim.Address(), options.tcpPort, status + "raw"));
    ASSERT_TRUE(SendTcp(sim.Address(), options.tcpPort, "second!"));
    // The two sends use two connections, so two tcp close events are awaited. The second wait,
    // asking for three within 100 ms, confirms there was no extra connection.
    ASSERT_TRUE(sim.WaitForEvents({sim.Field("transport", "tcp"), sim.Field("event", "close")}, 2));
    EXPECT_FALSE(sim.WaitForEvents({sim.Field("transport", "tcp"), sim.Field("event", "close")}, 3,
                                   std::chrono::milliseconds(100)));
    const std::vector<std::string> connections = sim.Connections("tcp");
    ASSERT_EQ(connections.size(), 2u);
    EXPECT_EQ(sim.Received(connections[0]), status + "raw");
    // ReceivedAll joins the bytes of the tcp connections in connection order.
    EXPECT_EQ(sim.ReceivedAll("tcp"), status + "rawsecond!");
    EXPECT_EQ(sim.EventsWith({sim.Field("name", "status"), sim.Field("conn", connections[0])}).size(), 1u);
    // Only the first connection carried 6 bytes, 3 of status plus "raw". "second!" is 7, so
    // exactly one event matches.
    EXPECT_EQ(sim.EventsWith({sim.Field("bytes_in", 6)}).size(), 1u);
    // In order within one connection: the status request, then its close, and no
    // status request after that close. (Two connections are served side by side, so
    // their events may interleave either way.)
    const std::string first = sim.Field("conn", connections[0]);
    EXPECT_TRUE(sim.WaitForEventAfter({sim.Field("name", "status"), first}, {sim.Field("event", "close"), first}));
    // The reversed order must not be found within 100 ms.
    EXPECT_FALSE(sim.WaitForEventAfter({sim.Field("event", "close"), first}, {sim.Field("name", "status"), first},
                                       std::chrono::milliseconds(100)));

    EXPECT_TRUE(sim.Set(R"({"printer":{"error_word":16}})"));
    // A string where a number is expected makes Set return false and also raise a nonfatal failure
    // naming the field path. EXPECT_NONFATAL_FAILURE checks for that failure and absorbs it.
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(sim.Set(R"({"printer":{"error_word":"sixteen"}})")), "printer.error_word");
    EXPECT_TRUE(sim.Reset());
    EXPECT_NE(sim.Control(R"({"op":"state"})").find(R"("error_word": 0)"), std::string::npos);
    sim.Stop();
    EXPECT_FALSE(sim.Running());

    // A line still being written (no newline yet) is not an event yet.
    const size_t events = sim.Events().size();
    // The temporary stream flushes and closes at the end of the statement, so the partial line is
    // on disk before Events() reads the file again.
    std::ofstream(sim.RecordDir() + "/events.jsonl", std::ios::app) << R"({"seq":999,"event":"clo)";
    EXPECT_EQ(sim.Events().size(), events);
}

TEST(SimulatorHarness, ReportsASimulatorThatDied)
{
    harness::TestRoot root;
    harness::LoopbackAddress address;
    harness::Simulator sim(Options(address, root));
    ASSERT_TRUE(sim.Running()) << sim.ErrorOutput();
    const int pid = PidOf(sim);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    // Polls every 10 ms, up to 500 times, which is about 5 seconds, for the harness to notice the
    // death.
    for (int i = 0; i < 500 && sim.Running(); ++i) ::usleep(10000);
    EXPECT_FALSE(sim.Running());
    // Stop on a simulator that died reports it, instead of stopping quietly.
    EXPECT_NONFATAL_FAILURE(sim.Stop(), "ended during the test");
}

// A command the printer refused fails the test, unless the test sends it on purpose.
TEST(SimulatorHarness, ReportsWhatThePrinterRefused)
{
    harness::TestRoot root;
    harness::LoopbackAddress address;
    harness::SimulatorOptions options = Options(address, root);
    // The same refused command is sent twice: once without and once with AllowProtocolErrors,
    // which decides whether Stop reports it.
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        harness::Simulator sim(options);
        ASSERT_TRUE(sim.Running()) << sim.ErrorOutput();
        if (allowed) sim.AllowProtocolErrors();
        ASSERT_TRUE(SendTcp(address.Text(), options.tcpPort, "\x1bi\x7a"));
        // Waits for the refusal to be recorded before Stop, so the report does not depend on
        // timing.
        ASSERT_TRUE(sim.WaitForEvent({harness::Simulator::Field("event", "protocol_error")}));
        if (allowed) {
            sim.Stop();
        } else {
            EXPECT_NONFATAL_FAILURE(sim.Stop(), "the printer refused");
        }
    }
}

TEST(SimulatorHarness, ReportsASimulatorThatCannotStart)
{
    harness::TestRoot root;
    harness::SimulatorOptions options;
    options.address = "192.0.2.1"; // not loopback: the simulator refuses it
    options.stateDir = root.PathOf("sim");
    // The braces put both the constructor and the destructor inside the check, and the failure is
    // raised while the simulator starts.
    EXPECT_NONFATAL_FAILURE(
        {
            harness::Simulator sim(options);
            EXPECT_FALSE(sim.Running());
        },
        "ended before it was ready");
}

} // namespace
