// Raw sends (/send_bin:) by address, through a standard TCP/IP queue and inside a
// multi-file send, against a printer that resets the connection, stops reading,
// keeps its end open, or closes as it should: a send succeeds only when the printer
// took every byte. And a file too large for any send is refused before anything
// goes out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TargetE2ETest.h"
#include "TimeScale.h"

namespace e2e {
namespace {

// Print data without a control byte: the printer takes it as text, whatever its size.
std::string PrintData(size_t size)
{
    const std::string line = "ZENTAG RAW SEND 0123456789 abcdefghijklmnopqrstuvwxyz\r\n";
    std::string data;
    data.reserve(size);
    while (data.size() < size) data += line;
    data.resize(size);
    return data;
}

// How the raw send reaches the printer.
enum class Route { Address, LanQueue, MultiFile };

const char* RouteName(Route route)
{
    switch (route) {
    case Route::Address:
        return "Address";
    case Route::LanQueue:
        return "LanQueue";
    case Route::MultiFile:
        return "MultiFile";
    }
    return "";
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class RawSendFaultsE2ETest : public TargetE2ETest, public testing::WithParamInterface<Route> {
protected:
    static constexpr size_t kSize = 2u << 20;

    harness::RunResult Send(const std::string& path)
    {
        switch (GetParam()) {
        case Route::Address:
            return RunOn(Channel::Address, {"/send_bin:" + path});
        case Route::LanQueue:
            return RunOn(Channel::LanQueue, {"/send_bin:" + path});
        case Route::MultiFile:
            // A list file naming the one file.
            return RunOn(Channel::Address, {"/send_multiple_files:" + WriteData("list.csv", path + "\r\n")});
        }
        return {};
    }

    // The run ended with this code, in its result line and its exit status; a send
    // that fails mid-way may leave its progress line open before the result line.
    void ExpectResult(const harness::RunResult& r, int code)
    {
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, code == -1 ? 0 : code & 0xFF) << harness::Describe(r);
        EXPECT_TRUE(EndsWith(r.out, code == -1 ? "Succeeded.\n" : ResultLine(code))) << r.out;
        if (GetParam() == Route::MultiFile) {
            const std::string fileLine = "--- End - SendFile    1/1    ";
            const std::string outcome = code == -1 ? "Succeeded\n" : "lResult = " + std::to_string(code) + "\n";
            EXPECT_NE(r.out.find(fileLine + outcome), std::string::npos) << r.out;
        }
    }
};

TEST_P(RawSendFaultsE2ETest, APrinterThatResetsAfter10000BytesFailsTheSend)
{
    StartPrinter(R"({"tcp":{"close_after":10000}})");
    const std::string path = WriteData("big.bin", PrintData(kSize));
    const harness::RunResult r = Send(path);
    ExpectResult(r, 301);
    // The cause in the system's words ("Connection reset by peer", or the broken
    // pipe of a send after the reset).
    EXPECT_EQ(r.err.rfind("Zentag: connection to " + Loopback().Text() + " port 9100: ", 0), 0u) << r.err;
    EXPECT_EQ(ReceivedOverTcp(1), PrintData(10000));
}

TEST_P(RawSendFaultsE2ETest, APrinterThatStopsReadingAfter10000BytesFailsAtTheTimeLimit)
{
    // The program waits out its whole transfer limit.
    Root().SetEnv("ZENTAG_TIME_SCALE", harness::kLongLimitTimeScaleText);
    StartPrinter(R"({"tcp":{"stall_after":10000}})");
    const std::string path = WriteData("big.bin", PrintData(kSize));
    const harness::RunResult r = Send(path);
    ExpectResult(r, 303);
    EXPECT_EQ(r.err, "Zentag: connection to " + Loopback().Text() +
                         " port 9100: the printer took no more data within the time limit\n");
    EXPECT_EQ(Events("stalled"), 1u);
}

TEST_P(RawSendFaultsE2ETest, APrinterThatTakesEverythingSucceedsWhetherItClosesOrNot)
{
    const std::string data = PrintData(kSize);
    const std::string path = WriteData("big.bin", data);
    for (const bool keepsOpen : {false, true}) {
        SCOPED_TRACE(keepsOpen ? "keeps its end open" : "closes its end");
        // Kept open far longer than the program waits for the printer's end.
        StartPrinter(keepsOpen ? R"({"tcp":{"keep_open":30}})" : "");
        const harness::RunResult r = Send(path);
        ExpectResult(r, -1);
        EXPECT_EQ(r.err, "");
        if (keepsOpen) {
            // The program was done while the printer still held the connection.
            EXPECT_EQ(Printer()
                          .EventsWith({harness::Simulator::Field("transport", "tcp"),
                                       harness::Simulator::Field("event", "close")})
                          .size(),
                      0u);
        }
        EXPECT_EQ(ReceivedOverTcp(1), data);
        if (keepsOpen) {
            EXPECT_EQ(Printer()
                          .EventsWith({harness::Simulator::Field("event", "close"),
                                       harness::Simulator::Field("how", "kept open")})
                          .size(),
                      1u);
        }
    }
}

TEST_P(RawSendFaultsE2ETest, AFileOf4GiBIsRefusedBeforeAnythingIsSent)
{
    StartPrinter();
    const std::string path = WriteData("huge.bin", "");
    {
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const int sized = ftruncate(fd, static_cast<off_t>(4ull << 30));
        close(fd);
        if (sized != 0) GTEST_SKIP() << "the file system holds no sparse file of 4 GiB";
    }
    const harness::RunResult r = Send(path);
    ASSERT_TRUE(r.exited) << harness::Describe(r);
    EXPECT_EQ(r.exitStatus, 109) << harness::Describe(r);
    if (GetParam() == Route::MultiFile) {
        EXPECT_TRUE(EndsWith(r.out, "--- CheckFile    1/1    lResult = 109\n" + ResultLine(109))) << r.out;
    } else {
        EXPECT_EQ(r.out, ResultLine(109));
    }
    EXPECT_EQ(r.err,
              "Zentag: " + path + ": the file is larger than the program can send (4294967295 bytes, 4 GiB - 1)\n");
    EXPECT_EQ(ReceivedOverTcp(0), "");
}

INSTANTIATE_TEST_SUITE_P(Routes, RawSendFaultsE2ETest,
                         testing::Values(Route::Address, Route::LanQueue, Route::MultiFile),
                         [](const testing::TestParamInfo<Route>& info) { return RouteName(info.param); });

} // namespace
} // namespace e2e
