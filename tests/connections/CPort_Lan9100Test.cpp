// The raw TCP port against a real peer on the test's own loopback address.
// Pieces are read back from the debug log, which each test has in its own user
// folders.
//
// The raw TCP port against the printer simulator on the test's own loopback address.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "ConsoleCapture.h"
#include "LoopbackAddress.h"
#include "LoopbackPeer.h"
#include "QueueImage.h"
#include "TestRoot.h"
#include "connections/CPort_Lan9100.h"
#include "common/DebugLog.h"
#include "common/WholeFile.h"
#include "platform/process/Clock.h"
#include "platform/registry/Registry.h"
#include "SimulatorNetFixture.h"

namespace {

std::string Pattern(size_t size)
{
    std::string s(size, '\0');
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<char>(x & 0xFF);
    }
    return s;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Values of "Written - N byte." lines, in order.
std::vector<int> WrittenPieces(const std::string& log)
{
    std::vector<int> pieces;
    const std::string key = "Written - ";
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
        pieces.push_back(std::stoi(log.substr(at + key.size())));
    }
    return pieces;
}

std::vector<int> Repeat(int value, size_t count, std::vector<int> tail = {})
{
    std::vector<int> out(count, value);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// Percentages of the progress line, in order; `finals` counts lines ended by "\n".
std::vector<unsigned> Percentages(const std::string& out, int* finals)
{
    std::vector<unsigned> values;
    *finals = 0;
    const std::string key = "\rTransfer progress: ";
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
        const size_t start = at + key.size();
        const size_t percent = out.find('%', start);
        values.push_back(static_cast<unsigned>(std::stoul(out.substr(start, percent - start))));
        if (percent + 1 < out.size() && out[percent + 1] == '\n') {
            ++*finals;
        }
    }
    return values;
}

class CPort_Lan9100Test : public QueueImageTest {
protected:
    const std::string& Address()
    {
        if (!address_) {
            address_ = std::make_unique<harness::LoopbackAddress>();
        }
        return address_->Text();
    }

    // Switches the debug log on and starts from an empty debug folder.
    void EnableDebugLog()
    {
        ASSERT_FALSE(GetDebugFolder().empty());
        ClearDebugFolder();
        ASSERT_EQ(platform::Registry::SetDword(platform::Hive::CurrentUser, kProgramRegistryKey, kDebugSwitchValue, 1),
                  platform::RegStatus::Ok);
        ASSERT_TRUE(IsDebugEnabled());
    }
    // The logger makes its folder once per process, so the folder stays.
    static void ClearDebugFolder()
    {
        harness::RemoveTree(GetDebugFolder());
        harness::MakeDirectories(GetDebugFolder());
    }
    std::string Log() { return ReadAll(GetDebugFolder() + "/log.txt"); }
    std::vector<std::string> DumpFiles(const std::string& suffix)
    {
        std::vector<std::string> names;
        if (DIR* d = opendir(GetDebugFolder().c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name.size() > suffix.size() &&
                    name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                    names.push_back(GetDebugFolder() + "/" + name);
                }
            }
            closedir(d);
        }
        return names;
    }

private:
    std::unique_ptr<harness::LoopbackAddress> address_;
};

struct PieceCase {
    size_t size;
    std::vector<int> pieces;
    std::string progress; // the whole console output; "*" : checked below
};

TEST_F(CPort_Lan9100Test, WritesArriveIntactInPiecesOfAtMost10000)
{
    EnableDebugLog();
    const std::vector<PieceCase> cases = {
        {1, {1}, ""},
        {10000, {10000}, ""},
        {10001, {10000, 1}, "\rTransfer progress: 0%\rTransfer progress: 99%\rTransfer progress: 100%\n"},
        // 1 MiB: 104 pieces of 10000 and one of 8576.
        {1048576, Repeat(10000, 104, {8576}), "*"},
    };
    for (const PieceCase& c : cases) {
        ClearDebugFolder();
        LoopbackPeer peer(Address(), LoopbackPeer::Mode::ReadAll);
        ASSERT_TRUE(peer.Listening());
        CPort_Lan9100 port(Address());
        ASSERT_TRUE(port.Open(0)) << c.size;
        ASSERT_TRUE(port.SetTimeout(60000));
        const std::string data = Pattern(c.size);
        uint32_t written = 0;

        testsupport::ConsoleCapture printed;
        const int32_t result = port.Write(data.data(), static_cast<uint32_t>(data.size()), &written);
        const std::string out = printed.Take();
        port.Close();

        EXPECT_EQ(result, -1) << c.size;
        EXPECT_EQ(written, c.size);
        EXPECT_TRUE(peer.Received() == data) << c.size << " bytes did not arrive intact";
        EXPECT_EQ(WrittenPieces(Log()), c.pieces) << c.size;
        if (c.progress != "*") {
            EXPECT_EQ(out, c.progress) << c.size;
        } else {
            // Before piece 1: 0%; before piece 2: 10000*100/1048576 = 0% again, which
            // is not printed twice; before piece 3: 1%; ... before the last:
            // 1040000*100/1048576 = 99%. Every percentage once.
            int finals = 0;
            std::vector<unsigned> expected(101);
            for (unsigned i = 0; i <= 100; ++i) {
                expected[i] = i;
            }
            EXPECT_EQ(Percentages(out, &finals), expected);
            EXPECT_EQ(finals, 1);
        }
    }
    const std::string log = Log();
    EXPECT_NE(log.find("CPort_Lan9100::Open Called."), std::string::npos);
    EXPECT_NE(log.find("connect."), std::string::npos);
    EXPECT_NE(log.find("CPort_Lan9100::Close()"), std::string::npos);
    EXPECT_NE(log.find("closesocket."), std::string::npos);
    // The last case's pieces are dumped as they went out, each under a name of its
    // own: in the order of their names they are the bytes sent.
    auto dumps = DumpFiles("_To9100Printer.bin");
    std::sort(dumps.begin(), dumps.end());
    ASSERT_EQ(dumps.size(), 105u);
    std::string dumped;
    for (const std::string& dump : dumps) dumped += ReadAll(dump);
    EXPECT_TRUE(dumped == Pattern(1048576)) << "the dumps do not add up to what was sent";
}

TEST_F(CPort_Lan9100Test, TheLogsOwnTimeNeverCountsAgainstThePrinter)
{
    EnableDebugLog();
    // On this clock only the dumps move time: each waits 1 ms for a name of its own,
    // 29 ms for 30 pieces, while the printer takes every piece at once.
    platform::FakeClock clock;
    platform::ScopedClockOverride useFake(clock);
    LoopbackPeer peer(Address(), LoopbackPeer::Mode::ReadAll);
    ASSERT_TRUE(peer.Listening());
    CPort_Lan9100 port(Address());
    ASSERT_TRUE(port.Open(0));
    ASSERT_TRUE(port.SetTimeout(5));
    const std::string data = Pattern(300000);
    uint32_t written = 0;
    testsupport::ConsoleCapture printed;
    const int32_t result = port.Write(data.data(), static_cast<uint32_t>(data.size()), &written);
    port.Close();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(written, data.size());
    EXPECT_GE(clock.TotalSleptMs(), 29u) << "the dumps did not wait as this test expects";
    EXPECT_TRUE(peer.Received() == data);
    EXPECT_EQ(DumpFiles("_To9100Printer.bin").size(), 30u);
}

TEST_F(CPort_Lan9100Test, LargeWriteKeepsProgressInRange)
{
    // 48 MiB: written x 100 passes 2^32 after 42.9 MB, so the percentage must
    // be computed in 64 bits to keep rising to 100.
    const size_t size = 48u << 20;
    LoopbackPeer peer(Address(), LoopbackPeer::Mode::ReadAll);
    ASSERT_TRUE(peer.Listening());
    CPort_Lan9100 port(Address());
    ASSERT_TRUE(port.Open(0));
    port.SetTimeout(120000);
    const std::string data = Pattern(size);
    uint32_t written = 0;
    testsupport::ConsoleCapture printed;
    const int32_t result = port.Write(data.data(), static_cast<uint32_t>(size), &written);
    const std::string out = printed.Take();
    port.Close();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(written, size);
    EXPECT_TRUE(peer.Received() == data);

    // A line only when the percentage changes: 0 to 99 before pieces, then 100.
    int finals = 0;
    const std::vector<unsigned> values = Percentages(out, &finals);
    ASSERT_EQ(values.size(), 101u);
    EXPECT_EQ(finals, 1);
    EXPECT_EQ(values.back(), 100u);
    for (size_t i = 1; i < values.size(); ++i) {
        ASSERT_LT(values[i - 1], values[i]) << "at line " << i;
    }
    EXPECT_EQ(values[values.size() - 2], 99u);
}

// The console output of a write of `size` bytes in pieces of 10000: the percentage
// before each piece, once per value, then the final line.
std::string PieceByPieceProgress(size_t size)
{
    if (size <= CPort_Lan9100::kPieceSize) {
        return "";
    }
    std::string out;
    long last = -1;
    for (size_t start = 0; start < size; start += CPort_Lan9100::kPieceSize) {
        const long percent = static_cast<long>(uint64_t{start} * 100 / size);
        if (percent != last) {
            out += "\rTransfer progress: " + std::to_string(percent) + "%";
            last = percent;
        }
    }
    return out + "\rTransfer progress: 100%\n";
}

TEST_F(CPort_Lan9100Test, WithoutTheDebugSwitchTheBytesAndTheProgressAreAsPieceByPiece)
{
    // Without the log of each piece, one send may carry many pieces: the peer gets
    // the same stream and the console the same lines.
    for (const size_t size :
         {size_t{1}, size_t{10000}, size_t{10001}, size_t{12345}, size_t{1048576}, size_t{(9u << 20) + 7}}) {
        LoopbackPeer peer(Address(), LoopbackPeer::Mode::ReadAll);
        ASSERT_TRUE(peer.Listening());
        CPort_Lan9100 port(Address());
        ASSERT_TRUE(port.Open(0)) << size;
        port.SetTimeout(60000);
        const std::string data = Pattern(size);
        uint32_t written = 0;
        testsupport::ConsoleCapture printed;
        const int32_t result = port.Write(data.data(), static_cast<uint32_t>(size), &written);
        const std::string out = printed.Take();
        port.Close();
        EXPECT_EQ(result, -1) << size;
        EXPECT_EQ(written, size);
        EXPECT_TRUE(peer.Received() == data) << size;
        EXPECT_EQ(out, PieceByPieceProgress(size)) << size;
    }
}

TEST_F(CPort_Lan9100Test, AFileViewedInPlaceArrivesIntactAndAPeerThatLeavesGives301)
{
    // A file's bytes in place go out from the file itself: the same stream and the
    // same progress lines; a peer that closes mid-way ends the write with 301 and
    // the process goes on.
    const size_t size = (9u << 20) + 7;
    const std::string content = Pattern(size);
    const std::string path = Root().PathOf("viewed.bin");
    Root().WriteFile(path, content);
    FILE* file = fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    CWholeFile bytes;
    ASSERT_EQ(bytes.LoadInPlace(file), CWholeFile::Status::Loaded);
    {
        LoopbackPeer peer(Address(), LoopbackPeer::Mode::ReadAll);
        ASSERT_TRUE(peer.Listening());
        CPort_Lan9100 port(Address());
        ASSERT_TRUE(port.Open(0));
        port.SetTimeout(60000);
        uint32_t written = 0;
        testsupport::ConsoleCapture printed;
        const int32_t result = port.Write(bytes.Data(), bytes.Size(), &written);
        const std::string out = printed.Take();
        port.Close();
        EXPECT_EQ(result, -1);
        EXPECT_EQ(written, size);
        EXPECT_TRUE(peer.Received() == content);
        EXPECT_EQ(out, PieceByPieceProgress(size));
    }
    {
        LoopbackPeer peer(Address(), LoopbackPeer::Mode::CloseAfter, 65536);
        ASSERT_TRUE(peer.Listening());
        CPort_Lan9100 port(Address());
        ASSERT_TRUE(port.Open(0));
        port.SetTimeout(60000);
        uint32_t written = 0;
        testsupport::ConsoleCapture printed;
        const int32_t result = port.Write(bytes.Data(), bytes.Size(), &written);
        port.Close();
        EXPECT_EQ(result, 301);
        EXPECT_LT(written, size);
        EXPECT_EQ(peer.Received(), content.substr(0, 65536));
    }
    // A part of the view goes out as that part.
    {
        LoopbackPeer peer(Address(), LoopbackPeer::Mode::ReadAll);
        ASSERT_TRUE(peer.Listening());
        CPort_Lan9100 port(Address());
        ASSERT_TRUE(port.Open(0));
        port.SetTimeout(60000);
        uint32_t written = 0;
        testsupport::ConsoleCapture printed;
        EXPECT_EQ(port.Write(bytes.Data() + 12345, 3000000, &written), -1);
        port.Close();
        EXPECT_TRUE(peer.Received() == content.substr(12345, 3000000));
    }
    EXPECT_TRUE(bytes.Intact());
    fclose(file);
}

TEST_F(CPort_Lan9100Test, AFileCutUnderItsViewGives301AndTheProcessLives)
{
    // A file's bytes handed to the port in place, and the file cut before they go:
    // the socket refuses the pages that are gone.
    const size_t size = 8u << 20;
    const std::string path = Root().PathOf("cut.bin");
    Root().WriteFile(path, Pattern(size));
    FILE* file = fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    CWholeFile bytes;
    ASSERT_EQ(bytes.LoadInPlace(file), CWholeFile::Status::Loaded);
    ASSERT_EQ(truncate(path.c_str(), 65536), 0);

    LoopbackPeer peer(Address(), LoopbackPeer::Mode::ReadAll);
    ASSERT_TRUE(peer.Listening());
    CPort_Lan9100 port(Address());
    ASSERT_TRUE(port.Open(0));
    port.SetTimeout(60000);
    uint32_t written = 0;
    testsupport::ConsoleCapture printed;
    const int32_t result = port.Write(bytes.Data(), bytes.Size(), &written);
    port.Close();
    EXPECT_EQ(result, 301);
    EXPECT_LT(written, size);
    EXPECT_FALSE(bytes.Intact());
    fclose(file);
}

TEST_F(CPort_Lan9100Test, PeerClosingMidSendGives301AndTheProcessLives)
{
    EnableDebugLog();
    const size_t size = 32u << 20; // far more than the socket buffers hold
    LoopbackPeer peer(Address(), LoopbackPeer::Mode::CloseAfter, 65536);
    ASSERT_TRUE(peer.Listening());
    CPort_Lan9100 port(Address());
    ASSERT_TRUE(port.Open(0));
    port.SetTimeout(60000);
    const std::string data = Pattern(size);
    uint32_t written = 0;
    testsupport::ConsoleCapture printed;
    const int32_t result = port.Write(data.data(), static_cast<uint32_t>(size), &written);
    EXPECT_EQ(result, 301);
    EXPECT_GE(written, 65536u);
    EXPECT_LT(written, size);
    EXPECT_EQ(peer.Received(), data.substr(0, 65536));
    EXPECT_NE(Log().find("*ERR: Failed to send."), std::string::npos);
    EXPECT_TRUE(port.Close());

    // Still here (no SIGPIPE), and the port can be used again.
    LoopbackPeer second(Address(), LoopbackPeer::Mode::ReadAll);
    ASSERT_TRUE(port.Open(0));
    EXPECT_EQ(port.Write("ok", 2, &written), -1);
    port.Close();
    EXPECT_EQ(second.Received(), "ok");
}

TEST_F(CPort_Lan9100Test, StalledPeerGives303WithinTheTimeLimit)
{
    EnableDebugLog();
    const size_t size = 64u << 20;
    const uint32_t limitMs = 1000;
    LoopbackPeer peer(Address(), LoopbackPeer::Mode::Stall);
    ASSERT_TRUE(peer.Listening());
    CPort_Lan9100 port(Address());
    ASSERT_TRUE(port.Open(0));
    port.SetTimeout(limitMs);
    const std::string data = Pattern(size);
    uint32_t written = 0;

    const auto start = std::chrono::steady_clock::now();
    testsupport::ConsoleCapture printed;
    const int32_t result = port.Write(data.data(), static_cast<uint32_t>(size), &written);
    const std::string out = printed.Take();
    const double elapsedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(result, 303);
    const double realLimit = limitMs * platform::TimeScale();
    EXPECT_GE(elapsedMs, realLimit * 0.9);
    // Only a port that waits on past its limit is caught: a loaded machine (or the
    // sanitizers) may well take a few seconds more to get there.
    EXPECT_LT(elapsedMs, realLimit + 15000);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, size);
    const std::string expected =
        "*ERR: Failed to send all data. Written = " + std::to_string(written) + ", Buffer = 67108864";
    EXPECT_NE(Log().find(expected), std::string::npos);
    int finals = 0;
    Percentages(out, &finals);
    EXPECT_EQ(finals, 1); // the progress line is ended

    // The count is what really went out: the peer gets exactly that many bytes.
    port.Close();
    peer.Release();
    EXPECT_TRUE(peer.Received() == data.substr(0, written));
}

TEST_F(CPort_Lan9100Test, AWriteSucceedsOnlyWhenThePeerTookEveryByte)
{
    // 2 MB fit into the socket buffers of both ends: the sends alone all succeed.
    const size_t size = 2u << 20;
    const std::string data = Pattern(size);
    struct Case {
        const char* name;
        LoopbackPeer::Mode mode;
        size_t closeAfter;
        int32_t result;
    };
    const Case cases[] = {
        {"reads all and closes", LoopbackPeer::Mode::ReadAll, 0, -1},
        {"reads all and keeps its end open", LoopbackPeer::Mode::ReadAllKeepOpen, 0, -1},
        {"resets after 10000 bytes", LoopbackPeer::Mode::CloseAfter, 10000, 301},
        {"never reads", LoopbackPeer::Mode::Stall, 0, 303},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackPeer peer(Address(), c.mode, c.closeAfter);
        ASSERT_TRUE(peer.Listening());
        CPort_Lan9100 port(Address());
        ASSERT_TRUE(port.Open(0));
        port.SetTimeout(3000);
        uint32_t written = 0;
        testsupport::ConsoleCapture printed;
        const int32_t result = port.Write(data.data(), static_cast<uint32_t>(size), &written);
        EXPECT_EQ(result, c.result);
        port.Close();
        peer.Release();
        if (c.result == -1) {
            EXPECT_EQ(written, size);
            EXPECT_TRUE(peer.Received() == data);
        }
    }
}

TEST_F(CPort_Lan9100Test, TimeLimitZeroSendsNothing)
{
    LoopbackPeer peer(Address(), LoopbackPeer::Mode::ReadAll);
    CPort_Lan9100 port(Address());
    ASSERT_TRUE(port.Open(0));
    port.SetTimeout(0);
    const std::string data = Pattern(10001);
    uint32_t written = 5;
    testsupport::ConsoleCapture printed;
    EXPECT_EQ(port.Write(data.data(), 10001, &written), 303);
    EXPECT_EQ(printed.Take(), "\rTransfer progress: 0%\n");
    EXPECT_EQ(written, 0u);
    port.Close();
    EXPECT_EQ(peer.Received(), "");
}

TEST_F(CPort_Lan9100Test, OpenResetsTheLimitAndNeverLeaksASocket)
{
    // A listener that never accepts: connections wait in its backlog, and no
    // thread opens or closes descriptors while they are counted.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(9100);
    inet_pton(AF_INET, Address().c_str(), &addr.sin_addr);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 8), 0);

    CPort_Lan9100 port(Address());
    port.SetTimeout(1);
    auto openFds = [] {
        int n = 0;
        if (DIR* d = opendir("/proc/self/fd")) {
            while (readdir(d)) {
                ++n;
            }
            closedir(d);
        }
        return n;
    };
    const int before = openFds();
    ASSERT_TRUE(port.Open(0));
    EXPECT_EQ(port.TimeLimitMs(), 5000u);
    EXPECT_TRUE(port.IsOpen());
    ASSERT_TRUE(port.Open(1)); // again without Close
    EXPECT_EQ(openFds(), before + 1);
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(openFds(), before);
    EXPECT_TRUE(port.Close()); // closing twice is harmless
    close(listener);
}

TEST_F(CPort_Lan9100Test, FailedOpenLeavesThePortClosed)
{
    EnableDebugLog();
    CPort_Lan9100 port(Address()); // nothing listens there
    port.SetTimeout(1);
    EXPECT_FALSE(port.Open(0));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.TimeLimitMs(), 5000u);
    const std::string log = Log();
    EXPECT_NE(log.find("*ERR: Failed to connect socket. -- SOCKET_ERROR 6f"), std::string::npos) << log; // ECONNREFUSED

    uint32_t written = 9;
    EXPECT_EQ(port.Write("x", 1, &written), 301); // never opened
    EXPECT_EQ(written, 0u);
    EXPECT_NE(Log().find("*ERR: Failed to select."), std::string::npos);
}

TEST_F(CPort_Lan9100Test, HostNameResolvesToItsIpv4Answer)
{
    // "localhost" comes from the hosts file, never from a name server.
    if (ReadAll("/etc/hosts").find("127.0.0.1 localhost") == std::string::npos &&
        ReadAll("/etc/hosts").find("127.0.0.1\tlocalhost") == std::string::npos) {
        GTEST_SKIP() << "localhost is not in /etc/hosts";
    }
    EnableDebugLog();
    LoopbackPeer peer("127.0.0.1", LoopbackPeer::Mode::ReadAll);
    if (!peer.Listening()) {
        GTEST_SKIP() << "127.0.0.1:9100 is in use";
    }
    CPort_Lan9100 port("localhost");
    ASSERT_TRUE(port.Open(0));
    uint32_t written = 0;
    EXPECT_EQ(port.Write("PJL", 3, &written), -1);
    port.Close();
    EXPECT_EQ(peer.Received(), "PJL");
    EXPECT_NE(Log().find("*IPv4 address 127.0.0.1"), std::string::npos);
}

TEST_F(CPort_Lan9100Test, FixedAnswersAndBadArguments)
{
    CPort_Lan9100 port(Address());
    EXPECT_TRUE(port.IsLanPort());
    EXPECT_FALSE(port.IsDllLoaded());
    port.SetReadUntilTimeout(true);

    uint32_t count = 7;
    char buffer[8];
    EXPECT_TRUE(port.Read(buffer, sizeof buffer, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(port.Read(buffer, sizeof buffer, nullptr));
    EXPECT_EQ(port.SendFile("h", 1, "d", 1, &count), 0);

    const char byte = 'x';
    EXPECT_EQ(port.Write(nullptr, 1, &count), 0);
    EXPECT_EQ(port.Write(&byte, 0, &count), 0);
    EXPECT_EQ(port.Write(&byte, 1, nullptr), 0);
}

} // namespace

namespace {
// The simulator's tests send the fixture's text pattern (no printer command), not
// the pattern above.

TEST_F(SimulatorNetTest, RawWritesArriveIntact)
{
    for (size_t size : {size_t{1}, size_t{10000}, size_t{10001}, size_t{1} << 20}) {
        const size_t before = Sim().Connections("tcp").size();
        CPort_Lan9100 port(Address());
        ASSERT_TRUE(port.Open(0)) << size;
        port.SetTimeout(60000);
        const std::string data = ::Pattern(size);
        uint32_t written = 0;
        testsupport::ConsoleCapture printed;
        EXPECT_EQ(port.Write(data.data(), static_cast<uint32_t>(size), &written), -1) << size;
        EXPECT_EQ(written, size);
        port.Close();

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
    ASSERT_TRUE(Sim().Set(R"({"tcp":{"close_after":100000}})"));
    CPort_Lan9100 port(Address());
    ASSERT_TRUE(port.Open(0));
    port.SetTimeout(60000);
    const std::string data = ::Pattern(32u << 20);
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
    port.SetTimeout(1500);
    const std::string data = ::Pattern(64u << 20);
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
