// Bad files and printers that fail the program: each ends with its result code
// within the program's own time limits, sends nothing it should not, and leaves the
// USB port free for the next run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "Packages.h"
#include "TargetE2ETest.h"
#include "TestRoot.h"
#include "UsbPortLock.h"
#include "platform/files/NamedMutex.h"
#include "TimeScale.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

TemplateSpec Layout(size_t size = 1000)
{
    TemplateSpec t;
    t.title = "LABEL";
    t.body = Body(size);
    return t;
}

TemplateSpec MainProgram()
{
    TemplateSpec t;
    t.title = "TVMAIN";
    t.type = 0x0600;
    t.body = Body(600);
    t.reconnect = 0;
    return t;
}

// Program time in real milliseconds.
milliseconds Scaled(int programMs) { return harness::ScaledWait(programMs); }

class FaultsE2ETest : public TargetE2ETest {
protected:
    // Runs, expects exactly this output and exit status, and returns how long it took.
    milliseconds ExpectTimed(Channel channel, const std::vector<std::string>& arguments, int exitStatus,
                             const std::string& out)
    {
        const harness::RunResult r = RunOn(channel, arguments);
        EXPECT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, exitStatus) << harness::Describe(r);
        EXPECT_EQ(r.out, out);
        return r.elapsed;
    }
};

TEST_F(FaultsE2ETest, MissingAndMalformedFilesAreRefusedBeforeAnyTransfer)
{
    StartPrinter();
    const std::string package = Package("HX-5170K", {Layout()});
    const std::string missing = Root().PathOf("data/none.rpk");
    const struct {
        std::vector<std::string> arguments;
        int code;
        bool warning;
    } cases[] = {
        {{"/send_rpk:" + missing}, 108, true},
        {{"/send_bin:" + Root().PathOf("data/none.bin")}, 108, false},
        {{"/send_tq3:" + Root().PathOf("data/none.tq3")}, 108, true},
        {{"/send_bin:" + WriteData("data.txt", "text")}, 106, false},
        {{"/send_rpk:" + WriteData("label.tq3.bak", package)}, 106, true},
        // Cut inside the preamble (shorter than a package can be), inside the body, and
        // a record whose size does not follow its header.
        {{"/send_rpk:" + WriteData("short.rpk", package.substr(0, 100))}, 110, true},
        {{"/send_rpk:" + WriteData("cut.rpk", package.substr(0, package.size() - 300))}, 110, true},
        {{"/send_rpk:" + WriteData("nosize.rpk", package.substr(0, 52 + 8 + 128) + package.substr(52 + 8 + 128 + 4))},
         110,
         true},
        // A template file shorter than its header.
        {{"/send_tq3:" + WriteData("short.tq3", TemplateFile(Layout()).substr(0, 63))}, 110, true},
    };
    for (Channel channel : {Channel::Address, Channel::UsbQueue}) {
        for (const auto& c : cases) {
            if (channel == Channel::Address && c.arguments[0].rfind("/send_tq3:", 0) == 0) continue;
            SCOPED_TRACE(std::string(ChannelName(channel)) + " " + c.arguments[0]);
            ExpectTimed(channel, c.arguments, c.code, (c.warning ? kWarning : std::string()) + ResultLine(c.code));
        }
    }
    EXPECT_EQ(ReceivedOverTcp(0), "");
    EXPECT_EQ(Commands("raster_mode"), 0u);
    EXPECT_EQ(Commands("file_transfer"), 0u);
    EXPECT_TRUE(UsbPortLockFree());
}

TEST_F(FaultsE2ETest, PrinterThatNeverComesBackFromARestart)
{
    // Down for far longer than any of the program's waits.
    StartPrinter(R"({"printer":{"restart_seconds":100000}})");
    const std::string path = WriteData("main.rpk", Package("HX-5170K", {MainProgram()}));

    // Network: 45 s for the restart, then a minute of status queries.
    const milliseconds took =
        ExpectTimed(Channel::Address, {"/send_rpk:" + path}, 306 & 0xFF,
                    kWarning + "Transferring main.rpk\nWaiting for Connection\nReconnecting\n" + ResultLine(306));
    EXPECT_GE(took, Scaled(45000 + 60000));
    EXPECT_LT(took, Scaled(45000 + 60000) + milliseconds(10000));
}

TEST_F(FaultsE2ETest, UsbPrinterThatNeverComesBackFromARestart)
{
    StartPrinter(R"({"printer":{"restart_seconds":100000}})");
    const std::string path = WriteData("main.rpk", Package("HX-5170K", {MainProgram()}));
    // USB: 5 s, then a minute of status queries.
    const milliseconds took = ExpectTimed(Channel::UsbQueue, {"/send_rpk:" + path}, 305 & 0xFF,
                                          kWarning +
                                              "Transferring main.rpk\nWaiting for receiving completion main.rpk\n"
                                              "Waiting for writing completion main.rpk\nReconnecting\n" +
                                              ResultLine(305));
    EXPECT_GE(took, Scaled(5000 + 60000));
    EXPECT_LT(took, Scaled(5000 + 60000) + milliseconds(10000));
    EXPECT_TRUE(UsbPortLockFree());
}

TEST_F(FaultsE2ETest, RebootOfAPrinterThatStaysDown)
{
    StartPrinter(R"({"printer":{"restart_seconds":100000}})");
    // The restart is sent, then the printer is asked for a minute from the send on.
    const milliseconds took = ExpectTimed(Channel::Address, {"/reboot"}, 300 & 0xFF, ResultLine(300));
    EXPECT_GE(took, Scaled(60000));
    EXPECT_LT(took, Scaled(60000) + milliseconds(10000));
    Settle();
    EXPECT_EQ(Events("restart_begin"), 1u);
}

TEST_F(FaultsE2ETest, NetworkPrinterThatDropsTheConnectionMidTransfer)
{
    // The printer resets the connection after 1000 bytes: what the sender's buffers
    // took never arrives, and the verification finds no stored template.
    StartPrinter(R"({"tcp":{"close_after":1000}})");
    AllowProtocolErrors(); // the stream ends inside the transfer
    const std::string path = WriteData("big.rpk", Package("HX-5170K", {Layout(300000)}));
    const harness::RunResult r = RunOn(Channel::Address, {"/send_rpk:" + path});
    ASSERT_TRUE(r.exited) << harness::Describe(r);
    // A send that fails mid-way leaves its progress line open, so the result
    // line may follow it on the same line.
    const auto endsWith = [&](const std::string& tail) {
        return r.out.size() >= tail.size() && r.out.compare(r.out.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (endsWith(ResultLine(301))) {
        EXPECT_EQ(r.exitStatus, 301 & 0xFF) << harness::Describe(r);
    } else {
        EXPECT_TRUE(endsWith(ResultLine(304))) << r.out;
        EXPECT_EQ(r.exitStatus, 304 & 0xFF) << harness::Describe(r);
    }
    EXPECT_EQ(Stored("LABEL", 0), 0u);
}

TEST_F(FaultsE2ETest, UsbPrinterThatStopsAnsweringMidTransfer)
{
    // The printer takes the data (and stores the package) but never reports the
    // transfer's status.
    StartPrinter(R"({"usb":{"replies":{"transfer_status":{"drop":true},"transfer_complete":{"drop":true}}}})");
    AllowProtocolErrors(); // the template file's transfer ends after its header
    const std::string rpk = WriteData("label.rpk", Package("HX-5170K", {Layout()}));
    // A package waits a minute for the receiving status.
    const milliseconds took = ExpectTimed(
        Channel::UsbQueue, {"/send_rpk:" + rpk}, 305 & 0xFF,
        kWarning + "Transferring label.rpk\nWaiting for receiving completion label.rpk\n" + ResultLine(305));
    EXPECT_GE(took, Scaled(60000));
    EXPECT_LT(took, Scaled(60000) + milliseconds(10000));
    EXPECT_TRUE(UsbPortLockFree());

    // A template file gets no go-ahead for its data after the header.
    TemplateSpec spec = Layout();
    spec.title = "TQLABEL";
    const std::string tq3 = WriteData("label.tq3", TemplateFile(spec));
    ExpectTimed(Channel::UsbQueue, {"/send_tq3:" + tq3}, 302 & 0xFF,
                kWarning + "Transferring label.tq3\n" + ResultLine(302));
    EXPECT_EQ(Stored("TQLABEL", 0), 0u);
    EXPECT_TRUE(UsbPortLockFree());
}

// What another local user can do to the USB port's lock fails the run as a port
// that another run holds does, within the run's time-out, and names the cause; a
// root run never follows a link put in the lock folder's place.
TEST_F(FaultsE2ETest, ASpoiledPortLockIsABusyPort)
{
    if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root";
    // The other user reaches the system image, the working folder and the program,
    // wherever the build lies (a clone in a private folder is out of its reach), but
    // only when the temporary folder lies where it may go.
    if (const std::string closed = Root().FolderClosedTo(65534, 65534); !closed.empty())
        GTEST_SKIP() << "nobody (65534) cannot reach the test's folder under TMPDIR: " << closed;
    ASSERT_EQ(::chmod(Root().Path().c_str(), 0755), 0);
    CopyProgramFolder();
    const std::string locks = Root().SystemDir() + "/locks";
    std::string lockFile;
    std::unique_ptr<platform::NamedMutex> holder;
    {
        const harness::ScopedProcessEnvironment env(Root().Environment());
        const std::string kPortLock = testsupport::UsbPortMutexName(testsupport::kTestUsbDevicePath);
        lockFile = platform::NamedMutex::LockFilePathFor(kPortLock);
        holder = platform::NamedMutex::Open(kPortLock);
    }
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->Wait(0), platform::MutexWaitResult::Acquired);
    const auto asNobody = [&] {
        harness::ProcessSpec spec;
        spec.path = "/usr/bin/setpriv";
        spec.argv = {"setpriv",     "--reuid=65534",           "--regid=65534",  "--clear-groups",
                     ProgramPath(), Target(Channel::UsbQueue), "/get_devicename"};
        spec.env = Root().Environment();
        spec.workingDir = Root().Path();
        spec.timeout = std::chrono::milliseconds(30000);
        return harness::RunProcess(spec);
    };

    // The port held by another run.
    const harness::RunResult busy = asNobody();
    holder.reset();
    ASSERT_TRUE(busy.exited) << harness::Describe(busy);
    ASSERT_NE(busy.exitStatus, 0) << harness::Describe(busy);
    EXPECT_EQ(busy.err, "Zentag: print queue " + std::string(kUsbQueue) + ": waited 5 s for another run on USB001\n");

    // A FIFO where the lock file should be.
    ASSERT_EQ(::unlink(lockFile.c_str()), 0);
    ASSERT_EQ(::mkfifo(lockFile.c_str(), 0644), 0);
    const harness::RunResult fifo = asNobody();
    ASSERT_TRUE(fifo.exited) << harness::Describe(fifo);
    EXPECT_EQ(fifo.exitStatus, busy.exitStatus);
    EXPECT_EQ(fifo.out, busy.out);
    EXPECT_EQ(fifo.err, "Zentag: " + lockFile + ": it is not a regular file\n");

    // Another name of a file of root's where the lock file should be: refused by
    // nobody's run and by root's, which neither chmods nor empties it.
    const std::string precious = Root().PathOf("precious.txt");
    Root().WriteFile(precious, "keep me\n");
    ASSERT_EQ(::chmod(precious.c_str(), 0644), 0);
    ASSERT_EQ(::unlink(lockFile.c_str()), 0);
    ASSERT_EQ(::link(precious.c_str(), lockFile.c_str()), 0);
    for (const bool asRoot : {false, true}) {
        SCOPED_TRACE(asRoot ? "root" : "nobody");
        const harness::RunResult linked = asRoot ? RunOn(Channel::UsbQueue, {"/get_devicename"}) : asNobody();
        ASSERT_TRUE(linked.exited) << harness::Describe(linked);
        EXPECT_EQ(linked.exitStatus, busy.exitStatus);
        EXPECT_EQ(linked.out, busy.out);
        EXPECT_EQ(linked.err,
                  "Zentag: " + lockFile + ": " +
                      (asRoot ? "it has 2 links (another name of a file is no lock file)" : "Permission denied") +
                      "\n");
        struct stat st {};
        ASSERT_EQ(::stat(precious.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        EXPECT_EQ(Root().ReadFile(precious), "keep me\n");
    }

    // A link to a root-only folder where the lock folder should be.
    harness::RemoveTree(locks);
    const std::string rootOnly = Root().PathOf("root-only");
    ASSERT_EQ(::mkdir(rootOnly.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(rootOnly.c_str(), locks.c_str()), 0);
    const harness::RunResult link = RunOn(Channel::UsbQueue, {"/get_devicename"});
    ASSERT_TRUE(link.exited) << harness::Describe(link);
    EXPECT_EQ(link.exitStatus, busy.exitStatus);
    EXPECT_EQ(link.out, busy.out);
    EXPECT_EQ(link.err, "Zentag: " + locks + ": shared folder not used: it is a link\n");
    EXPECT_FALSE(Root().Exists(rootOnly + "/" + lockFile.substr(locks.size() + 1)));
}

} // namespace
} // namespace e2e
