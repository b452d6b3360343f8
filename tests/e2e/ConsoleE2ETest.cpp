// What the program writes on standard output as scripts see it: progress records
// only on a terminal, and a run whose output was lost ends as a failure.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Packages.h"
#include "TargetE2ETest.h"

namespace e2e {
namespace {

using harness::Describe;
using harness::RunResult;

class ConsoleE2ETest : public TargetE2ETest {
protected:
    // Runs the program with its standard output sent to `target` (a path) through a
    // shell's redirection; standard error is captured as usual.
    RunResult RunWithOutputTo(const std::string& target, const std::vector<std::string>& arguments)
    {
        harness::ProcessSpec spec;
        spec.path = "/bin/sh";
        spec.argv = {"sh", "-c", "out=$1; shift; exec \"$@\" >\"$out\"", "sh", target, ProgramPath()};
        spec.argv.insert(spec.argv.end(), arguments.begin(), arguments.end());
        spec.env = Root().Environment();
        spec.workingDir = Root().Path();
        return harness::RunProcess(spec);
    }

    // Runs the program with its standard output a pipe whose reader has gone before
    // the run starts (a `| head -c1` that has had its byte).
    RunResult RunIntoClosedPipe(const std::vector<std::string>& arguments)
    {
        harness::ProcessSpec spec;
        spec.path = "/usr/bin/env";
        spec.argv = {"env", "python3", "-c",
                     "import os, signal, sys\n"
                     // As a shell starts a pipeline's commands (Python ignores it).
                     "signal.signal(signal.SIGPIPE, signal.SIG_DFL)\n"
                     "r, w = os.pipe()\n"
                     "os.close(r)\n"
                     "os.dup2(w, 1)\n"
                     "os.execv(sys.argv[1], sys.argv[1:])\n",
                     ProgramPath()};
        spec.argv.insert(spec.argv.end(), arguments.begin(), arguments.end());
        spec.env = Root().Environment();
        spec.workingDir = Root().Path();
        return harness::RunProcess(spec);
    }

    // Runs the program with a terminal as its standard output: what the terminal
    // got, byte for byte (no line-end translation).
    std::string RunOnTerminal(const std::vector<std::string>& arguments, RunResult* result)
    {
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master, 0);
        EXPECT_EQ(grantpt(master), 0);
        EXPECT_EQ(unlockpt(master), 0);
        const std::string slavePath = ptsname(master);
        // Held open here, so that the terminal stays while the output is read.
        const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(slave, 0);
        struct termios raw {};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        std::string got;
        std::atomic<bool> ended{false};
        std::thread reader([&] {
            char buffer[4096];
            for (;;) {
                struct pollfd p {
                    master, POLLIN, 0
                };
                const int ready = poll(&p, 1, 100);
                if (ready == 0 && ended.load()) break; // ended, and nothing more came
                if (ready == 0) continue;
                const ssize_t n = ready > 0 ? read(master, buffer, sizeof buffer) : -1;
                if (n <= 0) break;
                got.append(buffer, static_cast<size_t>(n));
            }
        });
        *result = RunWithOutputTo(slavePath, arguments);
        ended.store(true);
        reader.join();
        close(slave);
        close(master);
        return got;
    }
};

TEST_F(ConsoleE2ETest, ProgressRecordsGoToATerminalOnly)
{
    StartPrinter();
    // Five pieces of 10000 bytes: a record before each and the last.
    const std::string path = WriteData("raw.bin", std::string(50000, 'r'));
    const std::string lines = "Transferring raw.bin\nSucceeded.\n";

    Expect(Channel::Address, {"/send_bin:" + path}, 0, lines);

    RunResult r;
    const std::string terminal = RunOnTerminal({Target(Channel::Address), "/send_bin:" + path}, &r);
    ASSERT_TRUE(r.exited) << Describe(r);
    EXPECT_EQ(r.exitStatus, 0) << Describe(r);
    EXPECT_EQ(terminal,
              "Transferring raw.bin\n\rTransfer progress: 0%\rTransfer progress: 20%\rTransfer progress: 40%"
              "\rTransfer progress: 60%\rTransfer progress: 80%\rTransfer progress: 100%\nSucceeded.\n");
}

TEST_F(ConsoleE2ETest, AnAnswerLostOnTheWayOutFailsTheRun)
{
    StartPrinter();
    const std::string path = WriteData("raw.bin", std::string(50000, 'r'));
    const struct {
        std::vector<std::string> arguments;
        int status;
    } runs[] = {
        {{Target(Channel::Address), "/get_devicename"}, 1},
        {{Target(Channel::Address), "/send_bin:" + path}, 1},
        {{"/version"}, 1},
        {{"/usb_timeout:3000"}, 1},
        // A failure keeps its own code.
        {{"/bogus"}, 101},
        {{Target(Channel::Address), "/send_bin:" + Root().PathOf("missing.bin")}, 108},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.arguments.back());
        const RunResult r = RunWithOutputTo("/dev/full", run.arguments);
        ASSERT_TRUE(r.exited) << Describe(r);
        EXPECT_EQ(r.exitStatus, run.status) << Describe(r);
        EXPECT_NE(r.err.find("Zentag: writing to standard output: No space left on device\n"), std::string::npos)
            << Describe(r);
    }
    // The same runs into a file that takes them succeed.
    const RunResult r = RunWithOutputTo(Root().PathOf("out.txt"), {Target(Channel::Address), "/get_devicename"});
    EXPECT_EQ(r.exitStatus, 0) << Describe(r);
    EXPECT_EQ(r.err.find("standard output"), std::string::npos) << r.err;
    EXPECT_NE(Root().ReadFile("out.txt"), "");
}

TEST_F(ConsoleE2ETest, AClosedOutputPipeFailsTheRunAndLeavesNothingBehind)
{
    StartPrinter();
    const std::string database = WriteData("items.csv", "a,b\n1,2\n");
    const struct {
        std::vector<std::string> arguments;
        int status;
    } runs[] = {
        {{Target(Channel::Address), "/get_devicename"}, 1},
        {{Target(Channel::Address), "/send_csv:" + database}, 1},
        {{"/bogus"}, 101},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.arguments.back());
        const RunResult r = RunIntoClosedPipe(run.arguments);
        ASSERT_TRUE(r.exited) << Describe(r);
        EXPECT_EQ(r.exitStatus, run.status) << Describe(r);
        EXPECT_NE(r.err.find("Zentag: writing to standard output: Broken pipe\n"), std::string::npos) << Describe(r);
        EXPECT_TRUE(std::filesystem::is_empty(Root().TempDir()));
    }
}

// A Linux text stream: no carriage return anywhere, and every line ends in a line
// feed, the last one too.
void ExpectLinuxLines(const std::string& what, const std::string& text)
{
    EXPECT_EQ(text.find('\r'), std::string::npos) << what << ":\n" << text;
    if (!text.empty()) {
        EXPECT_EQ(text.back(), '\n') << what << ":\n" << text;
    }
}

TEST_F(ConsoleE2ETest, EveryOutputAndTheDebugLogAreLinesEndedByALineFeedAlone)
{
    // Series 7 model F keeps certificates; direct mode on gives the whole status.
    StartPrinter(R"({"printer":{"model":"F","mdm_direct_mode":1,)"
                 R"("fonts":[{"index":1,"name":"Sans","size":1536}],)"
                 R"("client_certificates":[{"name":"ABC","year":2031,"month":1,"day":5}]}})");
    ASSERT_EQ(RunZentag({"/enable_debug"}).exitStatus, 0);
    const std::string address = Target(Channel::Address);
    const std::string usb = Target(Channel::UsbQueue);
    const std::vector<std::string> runs[] = {
        {"/version"},
        {"--version"},
        {"/help"},
        {},
        {"/error"},
        {"/license"},
        {"/bogus"},
        {"/usb_timeout:3000"},
        {"/mib_try_count:5"},
        {"/get_devicename"},
        {address, "/get_devicename"},
        {address, "/get_mdm_status"},
        {address, "/get_current_mediainfo"},
        {address, "/send_bin:" + Root().PathOf("missing.bin")},
        {usb, "/get_firmwarever"},
        {usb, "/get_fonts"},
        {usb, "/get_client_certificates"},
        {usb, "/read_buffer"},
        {"/disable_debug"},
    };
    for (const auto& arguments : runs) {
        const std::string what = arguments.empty() ? "(no arguments)" : arguments.back();
        SCOPED_TRACE(what);
        const RunResult r = RunZentag(arguments);
        ASSERT_TRUE(r.exited) << Describe(r);
        EXPECT_FALSE(r.out.empty()) << Describe(r);
        ExpectLinuxLines("standard output", r.out);
        ExpectLinuxLines("standard error", r.err);
    }
    const std::string log = Root().ReadFile(Root().DebugDir() + "/log.txt");
    EXPECT_NE(log.find(" /get_client_certificates\n"), std::string::npos) << log;
    ExpectLinuxLines("debug log", log);
}

} // namespace
} // namespace e2e
