// The raw TCP port against the printer simulator on the test's own loopback address.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ConsoleCapture.h"
#include "SimulatorNetFixture.h"
#include "connections/CPort_Lan9100.h"
#include "platform/Clock.h"

namespace {

TEST_F(SimulatorNetTest, RawWritesArriveIntact)
{
    // Each size gets its own port and connection, from a single byte up to 1 MiB.
    for (size_t size : {size_t{1}, size_t{10000}, size_t{10001}, size_t{1} << 20}) {
        // Counts the earlier connections, so the new one can be taken as the last and checked to
        // be the only one added.
        const size_t before = Sim().Connections("tcp").size();
        CPort_Lan9100 port(Address());
        ASSERT_TRUE(port.Open(0)) << size;
        port.SetTimeout(60000);
        const std::string data = Pattern(size);
        uint32_t written = 0;
        testsupport::ConsoleCapture printed;
        EXPECT_EQ(port.Write(data.data(), static_cast<uint32_t>(size), &written), -1) << size;
        EXPECT_EQ(written, size);
        port.Close();

        // Waits for the simulator's close event with bytes_in equal to the size, so the comparison
        // runs only after everything sent has arrived.
        ASSERT_TRUE(Sim().WaitForEvent({"\"transport\":\"tcp\"", "\"event\":\"close\"",
                                        harness::Simulator::Field("bytes_in", static_cast<long long>(size))}))
            << size;
        const auto connections = Sim().Connections("tcp");
        ASSERT_EQ(connections.size(), before + 1);
        EXPECT_TRUE(Sim().Received(connections.back()) == data) << size << " bytes arrived changed";
    }
}

TEST_F(SimulatorNetTest, PrinterClosingMidSendGives301)
{
    // The simulator closes after 100000 bytes of a 32 MiB send. Write must give 301, with written
    // at least 100000 but short of the whole.
    ASSERT_TRUE(Sim().Set(R"({"tcp":{"close_after":100000}})"));
    CPort_Lan9100 port(Address());
    ASSERT_TRUE(port.Open(0));
    port.SetTimeout(60000);
    const std::string data = Pattern(32u << 20);
    uint32_t written = 0;
    testsupport::ConsoleCapture printed;
    EXPECT_EQ(port.Write(data.data(), static_cast<uint32_t>(data.size()), &written), 301);
    EXPECT_GE(written, 100000u);
    EXPECT_LT(written, data.size());
    port.Close();
    // The process lives on, and the printer takes the next write.
    ASSERT_TRUE(Sim().Set(R"({"tcp":{"close_after":null}})"));
    ASSERT_TRUE(port.Open(0));
    EXPECT_EQ(port.Write("again", 5, &written), -1);
    port.Close();
}

TEST_F(SimulatorNetTest, StalledPrinterGives303WithinTheLimit)
{
    ASSERT_TRUE(Sim().Set(R"({"tcp":{"stall_after":20000}})"));
    CPort_Lan9100 port(Address());
    ASSERT_TRUE(port.Open(0));
    // A 1500 ms time-out against a peer that stops reading after 20000 bytes. The elapsed time
    // must stay under the scaled time-out plus 1500 ms of slack.
    port.SetTimeout(1500);
    const std::string data = Pattern(64u << 20);
    uint32_t written = 0;
    const auto start = std::chrono::steady_clock::now();
    testsupport::ConsoleCapture printed;
    EXPECT_EQ(port.Write(data.data(), static_cast<uint32_t>(data.size()), &written), 303);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, 1500 * platform::TimeScale() + 1500);
    EXPECT_GE(written, 20000u);
    EXPECT_LT(written, data.size());
    port.Close();
}

} // namespace
