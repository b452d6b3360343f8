// A USB printer as a real machine loses it: unplugged or switched off in the middle
// of a transfer, a node that reads end of file at once, a node without its driver, a
// queue whose node is not there, a printer that stops taking data or never answers.
// Each run ends within its own limits with its result line and says why on standard
// error, against a printer on a real character device (a pty) and the simulator.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <string>
#include <vector>

#include "Packages.h"
#include "PtyPrinter.h"
#include "StatusBlockBuilder.h"
#include "TargetE2ETest.h"
#include "TimeScale.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

// The simulator's default printer: series '7', model 'E', idle.
std::vector<uint8_t> IdleStatus()
{
    return testsupport::StatusBlockBuilder().HeadMark(0x80).Size(0x20).FixedByte(0x42).Series('7').Model('E').Country(
        '0');
}

// Bytes without an ESC, so no part of them reads as a command.
std::string Data(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('A' + i % 26);
    return bytes;
}

// The lines of a text, whatever their ends.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string LineOf(int code)
{
    const std::vector<std::string> lines = Lines(ResultLine(code));
    return lines.empty() ? std::string() : lines[0];
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class UsbDeviceFaultsE2ETest : public TargetE2ETest {
protected:
    // The USB queue's device path leads to `endpoint` (at first the simulator's).
    void UseEndpoint(const std::string& endpoint)
    {
        if (endpoint_.empty()) endpoint_ = Root().PathOf("usb.sock");
        const std::string file = Root().SystemDir() + "/HKLM.reg";
        std::string text = Root().ReadFile(file);
        const size_t at = text.find("\"=\"" + endpoint_ + "\"");
        ASSERT_NE(at, std::string::npos);
        text.replace(at + 3, endpoint_.size(), endpoint);
        Root().WriteFile(file, text);
        endpoint_ = endpoint;
    }

    // The last line of standard output, a result line.
    static std::string ResultOf(const harness::RunResult& r)
    {
        const std::vector<std::string> lines = Lines(r.out);
        return lines.empty() ? std::string() : lines.back();
    }

    // A run whose printer is unplugged after bytes moved: 302 well before the write
    // time limit, one cause line naming the node, and the port free again.
    void ExpectUnpluggedRun(const std::vector<std::string>& arguments, const std::string& node)
    {
        const harness::RunResult r = RunOn(Channel::UsbQueue, arguments);
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, 302 & 0xFF) << harness::Describe(r);
        EXPECT_EQ(ResultOf(r), LineOf(302));
        EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.err.rfind("Zentag: " + node + ": printer unplugged or switched off (", 0), 0u) << r.err;
        EXPECT_LT(r.elapsed, harness::ScaledWait(60000));
        EXPECT_TRUE(UsbPortLockFree());
    }

private:
    std::string endpoint_;
};

// A printer unplugged in the middle of a send ends the run at once with 302 (bytes
// had moved) and names its node and the system's reason, instead of writing into
// the dead node until the write time limit (ten minutes) has passed.
TEST_F(UsbDeviceFaultsE2ETest, PrinterUnpluggedMidSendEndsTheRunAndSaysWhy)
{
    const std::string bin = WriteData("big.bin", Data(1000000));

    {
        SCOPED_TRACE("pty");
        testsupport::PtyPrinterOptions options;
        options.status = IdleStatus();
        options.unplugAfter = 300000;
        testsupport::PtyPrinter printer(options);
        ASSERT_TRUE(printer.Ready());
        UseEndpoint(printer.Node());
        ExpectUnpluggedRun({"/send_bin:" + bin}, printer.Node());
        EXPECT_TRUE(printer.Unplugged());
    }

    // The simulator pulls its cable after so many bytes and stays down.
    const std::string socket = Root().PathOf("usb.sock");
    UseEndpoint(socket);
    TemplateSpec batched;
    batched.title = "BATCHED";
    batched.body = Body(300000);
    const std::string tq3 = WriteData("batched.tq3", TemplateFile(batched));
    std::string fontBytes(300000, '\0');
    for (size_t i = 0; i < fontBytes.size(); ++i) fontBytes[i] = static_cast<char>(i * 7);
    const std::string font = WriteData("Big.ttf", fontBytes);
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        const char* config;
    } cases[] = {
        // The template's two batches are 150000 bytes each.
        {"raw data", {"/send_bin:" + bin}, R"({"printer":{"restart_seconds":100000},"usb":{"unplug_after":300000}})"},
        {"a font", {"/send_font:" + font}, R"({"printer":{"restart_seconds":100000},"usb":{"unplug_after":100000}})"},
        {"a template's second batch",
         {"/send_tq3:" + tq3},
         R"({"printer":{"restart_seconds":100000,"transfer_batch":150000},"usb":{"unplug_after":200000}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartPrinter(c.config);
        AllowProtocolErrors(); // the printer goes in the middle of a command
        ExpectUnpluggedRun(c.arguments, socket);
    }
}

// A printer that only stops taking data is given the whole write time limit, and
// the run says so once while it waits.
TEST_F(UsbDeviceFaultsE2ETest, PrinterThatStopsTakingDataIsSaidOnce)
{
    Root().SetEnv("ZENTAG_TIME_SCALE", harness::kLongLimitTimeScaleText);
    testsupport::PtyPrinterOptions options;
    options.status = IdleStatus();
    options.stopReadingAfter = 100000;
    testsupport::PtyPrinter printer(options);
    ASSERT_TRUE(printer.Ready());
    UseEndpoint(printer.Node());
    const std::string bin = WriteData("big.bin", Data(1000000));
    const std::string notice = "the printer stopped taking data";

    // Watched for 60 program seconds after the notice, then stopped: the limit is
    // ten minutes.
    std::chrono::steady_clock::time_point noticed{};
    harness::ZentagRunOptions run;
    run.timeout = std::chrono::milliseconds(60000);
    run.whileRunning = [&](pid_t pid, const std::string&, const std::string& err) {
        if (err.find(notice) == std::string::npos) return;
        const auto now = std::chrono::steady_clock::now();
        if (noticed == std::chrono::steady_clock::time_point{}) noticed = now;
        if (now - noticed > std::chrono::milliseconds(3000)) ::kill(pid, SIGKILL);
    };
    const harness::RunResult r = RunZentag({Target(Channel::UsbQueue), "/send_bin:" + bin}, run);
    EXPECT_EQ(r.termSignal, SIGKILL) << harness::Describe(r);
    EXPECT_EQ(Lines(r.err),
              std::vector<std::string>{"Zentag: print queue Label USB: " + notice + " (nothing for 10 s)"})
        << r.err;
    EXPECT_EQ(Count(r.out, LineOf(302)), 0u) << r.out;
}

// A node that reads end of file at once is waited for in steps, not asked in a busy
// loop: the whole run, with its two status passes of 2 s, takes a fraction of a
// second of processor time.
TEST_F(UsbDeviceFaultsE2ETest, NodeThatReadsEndOfFileIsNotAskedInABusyLoop)
{
    Root().SetEnv("ZENTAG_TIME_SCALE", "1");
    UseEndpoint("/dev/null");
    const harness::RunResult r = RunOn(Channel::UsbQueue, {"/get_devicename"});
    ASSERT_TRUE(r.exited) << harness::Describe(r);
    EXPECT_EQ(r.exitStatus, 300 & 0xFF) << harness::Describe(r);
    EXPECT_EQ(ResultOf(r), LineOf(300));
    EXPECT_EQ(Lines(r.err), std::vector<std::string>{"Zentag: print queue Label USB: no status answer within 2000 ms"});
    EXPECT_LT(r.cpu, milliseconds(1000)) << "processor time " << r.cpu.count() << " us in " << r.elapsed.count()
                                         << " ms";
}

// Failures that ended with a result line and nothing else now say their cause.
TEST_F(UsbDeviceFaultsE2ETest, EveryUsbFailureNamesItsCause)
{
    // A queue of the registry file whose node is not there.
    const std::string missing = Root().PathOf("dev/usb/lp7");
    UseEndpoint(missing);
    harness::RunResult r = RunOn(Channel::UsbQueue, {"/get_devicename"});
    ASSERT_TRUE(r.exited) << harness::Describe(r);
    EXPECT_EQ(ResultOf(r), LineOf(200));
    EXPECT_EQ(Lines(r.err),
              std::vector<std::string>{"Zentag: print queue Label USB: no USB printer is connected at " + missing});

    // A printer that never answers its status request.
    {
        testsupport::PtyPrinterOptions options;
        options.silent = true;
        testsupport::PtyPrinter printer(options);
        ASSERT_TRUE(printer.Ready());
        UseEndpoint(printer.Node());
        r = RunOn(Channel::UsbQueue, {"/get_devicename"});
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(ResultOf(r), LineOf(300));
        EXPECT_EQ(Lines(r.err),
                  std::vector<std::string>{"Zentag: print queue Label USB: no status answer within 2000 ms"});
        EXPECT_GE(printer.StatusRequests(), 1u);
    }

    // A node without its driver (as after an unplug that left the node behind): a
    // character device of a number no driver has.
    const std::string stale = Root().PathOf("lp-stale");
    if (::mknod(stale.c_str(), S_IFCHR | 0600, makedev(240, 77)) != 0) {
        GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
    }
    const int fd = ::open(stale.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY);
    const int error = errno;
    if (fd >= 0) ::close(fd);
    if (fd >= 0 || error != ENXIO) GTEST_SKIP() << "the node opens or fails otherwise: " << std::strerror(error);
    UseEndpoint(stale);
    r = RunOn(Channel::UsbQueue, {"/get_devicename"});
    ASSERT_TRUE(r.exited) << harness::Describe(r);
    EXPECT_EQ(ResultOf(r), LineOf(200));
    EXPECT_EQ(Lines(r.err),
              std::vector<std::string>{"Zentag: " + stale +
                                       ": printer unplugged or switched off (No such device or address)"});
}

} // namespace
} // namespace e2e
