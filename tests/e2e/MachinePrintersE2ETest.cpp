// The machine's own printers end to end: queues that a real cupsd holds and USB
// printers in a kernel tree laid out by the test, whose device node is the
// simulator's USB endpoint. The system image's registry file holds no queue.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "Cupsd.h"
#include "LoopbackAddress.h"
#include "Packages.h"
#include "ProgramRunner.h"
#include "SilentServer.h"
#include "Simulator.h"
#include "TargetE2ETest.h"
#include "TimeScale.h"
#include "ZentagTest.h"
#include "platform/process/SharedLibrary.h"
#include "rivlet2/rivlet2.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kUserSnmpPort = 16100;
constexpr const char* kIeee1284Id = "MFG:Tarvell;CMD:TPCL;MDL:HX-5170K;CLS:PRINTER;";

bool Privileged() { return ::geteuid() == 0; }

TemplateSpec Layout(const std::string& title)
{
    TemplateSpec t;
    t.title = title;
    t.body = Body(1000);
    return t;
}

// Holds a queue's USB port as another run does: through the build's USB library,
// loaded into the test, in the test's system image.
class PortHolder {
public:
    PortHolder(const std::vector<std::string>& environment, const std::string& library, const std::string& queue)
        : environment_(environment), module_(library)
    {
        const harness::ScopedProcessEnvironment env(environment_);
        lock_ = reinterpret_cast<PFN_QMLockPort>(module_.Symbol("QMLockPort"));
        unlock_ = reinterpret_cast<PFN_QMUnlockPort>(module_.Symbol("QMUnlockPort"));
        held_ = lock_ != nullptr && unlock_ != nullptr && lock_(queue.c_str(), nullptr, 5000) == RIVLET2_OK;
    }
    ~PortHolder()
    {
        if (held_) unlock_();
    }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;
    bool Held() const { return held_; }

private:
    std::vector<std::string> environment_;
    platform::SharedLibrary module_;
    PFN_QMLockPort lock_ = nullptr;
    PFN_QMUnlockPort unlock_ = nullptr;
    bool held_ = false;
};

// The text of the output's lines, whatever their line ends.
std::string LinesOf(std::string out)
{
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    return out;
}

class MachinePrintersE2ETest : public harness::ZentagTest {
protected:
    void SetUp() override
    {
        harness::ZentagTest::SetUp();
        Root().SetEnv("ZENTAG_TIME_SCALE", harness::kEndToEndTimeScaleText);
        WriteMachineRegistry("");
    }
    void TearDown() override
    {
        for (auto& sim : printers_) {
            if (sim) {
                for (const std::string& e : sim->EventsWith({harness::Simulator::Field("event", "protocol_error")}))
                    ADD_FAILURE() << "the printer refused: " << e;
            }
        }
        printers_.clear();
        cupsd_.reset();
        harness::ZentagTest::TearDown();
    }

    // The registry file: the SNMP library's settings and `sections`, no queue.
    void WriteMachineRegistry(const std::string& sections)
    {
        std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
        text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TvlSNMP]\n\"TimeoutMs\"=dword:00001388\n";
        if (!Privileged()) {
            char port[32];
            std::snprintf(port, sizeof port, "\"Port\"=dword:%08x\n", kUserSnmpPort);
            text += port;
        }
        Root().WriteFile(Root().SystemDir() + "/HKLM.reg", text + "\n" + sections);
    }

    // A private cupsd that the program's runs ask; false when it does not start.
    bool StartCups()
    {
        cupsd_ = std::make_unique<harness::Cupsd>();
        if (!cupsd_->Running()) return false;
        Root().SetEnv("CUPS_SERVER", cupsd_->Socket());
        return true;
    }
    harness::Cupsd& Cups() { return *cupsd_; }

    // A simulated printer serving a USB endpoint at the device node `node` (under
    // the test's devfs); the first one also serves the network transports.
    harness::Simulator& StartPrinter(const std::string& node)
    {
        harness::SimulatorOptions options;
        options.address = Loopback().Text();
        options.stateDir = Root().PathOf("sim" + std::to_string(printers_.size()));
        options.usbEndpoints = {Root().PathOf("dev/usb/" + node)};
        fs::create_directories(Root().PathOf("dev/usb"));
        if (!printers_.empty()) {
            options.tcpPort = 0;
            options.httpsPort = 0;
            options.snmpPort = 0;
        } else if (!Privileged()) {
            options.snmpPort = kUserSnmpPort;
            options.httpsPort = 0;
        }
        options.extraEnv = {"ZENTAG_TIME_SCALE=" + *Root().GetEnv("ZENTAG_TIME_SCALE")};
        printers_.push_back(std::make_unique<harness::Simulator>(options));
        EXPECT_TRUE(printers_.back()->Running()) << printers_.back()->ErrorOutput();
        return *printers_.back();
    }

    // The kernel's view of a USB printer of vendor 0000, product 2000 (a vendor the
    // build accepts) at lpN, as sysfs lays it out: the class entry links to the
    // printer interface, whose parent is the USB device.
    void PlugUsbPrinter(unsigned number, const std::string& serial, const std::string& usbPort)
    {
        const std::string device = Root().PathOf("sys/devices/usb1/" + usbPort);
        const std::string interface = device + "/" + usbPort + ":1.0";
        fs::create_directories(interface);
        Root().WriteFile(device + "/idVendor", "0000\n");
        Root().WriteFile(device + "/idProduct", "2000\n");
        Root().WriteFile(device + "/serial", serial + "\n");
        Root().WriteFile(interface + "/ieee1284_id", std::string(kIeee1284Id) + "\n");
        const std::string entry = Root().PathOf("sys/class/usbmisc/lp" + std::to_string(number));
        fs::create_directories(entry);
        fs::create_symlink(interface, entry + "/device");
    }
    void UnplugAll() { fs::remove_all(Root().PathOf("sys")); }

    harness::RunResult Run(const std::vector<std::string>& arguments)
    {
        harness::ZentagRunOptions options;
        options.timeout = std::chrono::milliseconds(120000);
        return RunZentag(arguments, options);
    }
    void ExpectRun(const std::vector<std::string>& arguments, int exitStatus, const std::string& out,
                   const std::string& err = "")
    {
        const harness::RunResult r = Run(arguments);
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, exitStatus) << harness::Describe(r);
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(r.err, err);
    }

    size_t Stored(harness::Simulator& sim, const std::string& title, size_t expected)
    {
        const std::string event = harness::Simulator::Field("event", "template_stored");
        const std::string named = harness::Simulator::Field("title", title);
        if (expected > 0) sim.WaitForEvents({event, named}, expected);
        return sim.EventsWith({event, named}).size();
    }

    std::string WriteData(const std::string& name, const std::string& bytes)
    {
        const std::string path = Root().PathOf("data/" + name);
        Root().WriteFile(path, bytes);
        return path;
    }

    // The USB template send and its lines up to the verification.
    void ExpectTemplateSentOverUsb(const std::string& queue, harness::Simulator& sim, const std::string& title)
    {
        const TemplateSpec spec = Layout(title);
        const std::string path = WriteData(title + ".tq3", TemplateFile(spec));
        ExpectRun({"/printer:" + queue, "/send_tq3:" + path}, 0,
                  kWarning + "Transferring " + title + ".tq3\nWaiting for writing completion " + title +
                      ".tq3\nVerifying " + title + ".tq3\nSucceeded.\n");
        EXPECT_EQ(Stored(sim, title, 1), 1u);
    }

    std::vector<std::unique_ptr<harness::Simulator>> printers_;
    std::unique_ptr<harness::Cupsd> cupsd_;
};

#define REQUIRE_CUPSD()                                                       \
    do {                                                                      \
        ASSERT_TRUE(harness::Cupsd::Installed()) << harness::Cupsd::kMissing; \
        ASSERT_TRUE(StartCups());                                             \
    } while (0)

TEST_F(MachinePrintersE2ETest, SocketQueueOfCupsSendsAndVerifiesAPackage)
{
    REQUIRE_CUPSD();
    ASSERT_TRUE(Cups().AddQueue("Label", "socket://" + Loopback().Text() + ":9100"));
    harness::Simulator& sim = StartPrinter("lp0");
    const std::string path = WriteData("label.rpk", Package("HX-5170K", {Layout("LABEL")}));
    ExpectRun({"/printer:Label", "/send_rpk:" + path}, 0,
              kWarning + "Transferring label.rpk\nVerifying label.rpk\nSucceeded.\n");
    EXPECT_EQ(Stored(sim, "LABEL", 1), 1u);
    EXPECT_EQ(Root().ReadFile(sim.StateDir() + "/store/templates/0001-LABEL.tq3"), TemplateFile(Layout("LABEL")));
}

TEST_F(MachinePrintersE2ETest, UsbQueuesOfCupsSendAndVerifyATemplate)
{
    REQUIRE_CUPSD();
    PlugUsbPrinter(0, "000000001", "1-1");
    harness::Simulator& sim = StartPrinter("lp0");
    // By serial, and without one by the make and model of the IEEE 1284 id.
    ASSERT_TRUE(Cups().AddQueue("Label", "usb://Tarvell/HX-5170K?serial=000000001"));
    ASSERT_TRUE(Cups().AddQueue("Model", "usb://Tarvell/HX-5170K"));
    ExpectTemplateSentOverUsb("Label", sim, "TQLABEL");
    ExpectTemplateSentOverUsb("Model", sim, "TQMODEL");
}

TEST_F(MachinePrintersE2ETest, UsbPrinterIsFoundBySerialWhateverItsNodeNumber)
{
    REQUIRE_CUPSD();
    ASSERT_TRUE(Cups().AddQueue("Label", "usb://Tarvell/HX-5170K?serial=000000001"));
    harness::Simulator& wanted = StartPrinter("lp1");
    harness::Simulator& other = StartPrinter("lp0");
    // The other printer was plugged in first: it has lp0, the queue's printer lp1.
    PlugUsbPrinter(0, "000000002", "1-2");
    PlugUsbPrinter(1, "000000001", "1-1");
    ExpectTemplateSentOverUsb("Label", wanted, "TQFIRST");
    EXPECT_TRUE(other.Connections("usb").empty());
}

// A USB queue whose printer is not plugged in fails as a USB port that cannot be
// opened, and says which printer it looked for.
TEST_F(MachinePrintersE2ETest, UsbQueueWithoutItsPrinterSaysWhichPrinterIsMissing)
{
    REQUIRE_CUPSD();
    PlugUsbPrinter(0, "000000002", "1-2");
    StartPrinter("lp0");
    ASSERT_TRUE(Cups().AddQueue("Label", "usb://Tarvell/HX-5170K?serial=000000001"));
    ASSERT_TRUE(Cups().AddQueue("Other", "usb://Tarvell/HX-9999"));
    ExpectRun({"/printer:Label", "/get_devicename"}, 200, "0200\tCannot open a port, please check usb connection.\n",
              "Zentag: print queue Label: no USB printer with serial 000000001 is connected\n");
    ExpectRun({"/printer:Other", "/get_devicename"}, 200, "0200\tCannot open a port, please check usb connection.\n",
              "Zentag: print queue Other: no USB printer Tarvell HX-9999 is connected\n");
}

TEST_F(MachinePrintersE2ETest, QueueOnADeviceTheProgramCannotReachSaysWhichURI)
{
    REQUIRE_CUPSD();
    ASSERT_TRUE(Cups().AddQueue("Label", "ipp://127.0.0.1:631/ipp/print"));
    ExpectRun({"/printer:Label", "/get_devicename"}, 105, "0105\tThe printer is not supported by Zentag.\n",
              "Zentag: print queue Label: the program cannot reach its device URI ipp://127.0.0.1:631/ipp/print "
              "(only socket://HOST:9100 and usb:// devices)\n");
}

// The registry file's queues as the other end-to-end tests use them.
std::string RegistryQueues(const std::string& address, const std::string& usbSocket)
{
    const std::string printers = "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";
    const std::string device = "usb#vid_0000&pid_2000#000000009#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
    std::string text = printers + "Label USB]\n\"Port\"=\"USB001\"\n\"Printer Driver\"=\"Tarvell HX-5170K\"\n\n";
    text += printers +
            "Label USB\\PnPData]\n\"DeviceInstanceId\"=\"USBPRINT\\\\TARVELLHX-5170K\\\\7&2a1b3c4d&0&USB001\"\n\n";
    text +=
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_0000&Pid_2000\\000000009]\n"
        "\"ParentIdPrefix\"=\"7&2a1b3c4d&0\"\n\n";
    text +=
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_0000&Pid_2000\\000000009\\Device "
        "Parameters]\n\"SymbolicName\"=\"\\\\??\\\\" +
        device + "\"\n\n";
    text +=
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentag\\Devices]\n\"\\\\\\\\?\\\\" + device + "\"=\"" + usbSocket + "\"\n\n";
    text += printers + "Label LAN]\n\"Port\"=\"IP_" + address + "\"\n\"Printer Driver\"=\"Tarvell HX-5170K\"\n\n";
    text +=
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\IP_" +
        address + "]\n\"IPAddress\"=\"" + address + "\"\n\"HostName\"=\"\"\n\n";
    return text;
}

// Queues that name one printer in different ways (by its serial, by its make and
// model, through the registry file) take turns on it: a run through one waits for
// the run that holds the printer through another, and names the wait when the USB
// time-out ends it; once the printer is free it runs.
TEST_F(MachinePrintersE2ETest, QueuesThatNameOnePrinterTakeTurnsOnIt)
{
    REQUIRE_CUPSD();
    PlugUsbPrinter(0, "000000001", "1-1");
    StartPrinter("lp0");
    ASSERT_TRUE(Cups().AddQueue("Label", "usb://Tarvell/HX-5170K?serial=000000001"));
    ASSERT_TRUE(Cups().AddQueue("Model", "usb://Tarvell/HX-5170K"));
    // "Label USB" of the registry file: a device path of its own, the same node.
    WriteMachineRegistry(RegistryQueues(Loopback().Text(), Root().PathOf("dev/usb/lp0")));
    const struct {
        const char* held;
        const char* run;
    } cases[] = {{"Label", "Model"}, {"Model", "Label"}, {"Label USB", "Label"}, {"Model", "Label USB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.run) + " while " + c.held + " holds the printer");
        {
            const PortHolder holder(Root().Environment(), ProgramPath("rivlet2.so"), c.held);
            ASSERT_TRUE(holder.Held());
            const harness::RunResult busy = Run({"/printer:" + std::string(c.run), "/get_devicename"});
            ASSERT_TRUE(busy.exited) << harness::Describe(busy);
            EXPECT_EQ(busy.exitStatus, 200) << harness::Describe(busy);
            EXPECT_EQ(LinesOf(busy.out), "0200\tCannot open a port, please check usb connection.\n");
            EXPECT_THAT(busy.err, testing::MatchesRegex("Zentag: print queue " + std::string(c.run) +
                                                        ": waited 5 s for another run on USB[0-9]+\n"));
        }
        const harness::RunResult free = Run({"/printer:" + std::string(c.run), "/get_devicename"});
        EXPECT_EQ(free.exitStatus, 0) << harness::Describe(free);
        EXPECT_EQ(LinesOf(free.out), "Tarvell HX-5170K\n");
    }
}

TEST_F(MachinePrintersE2ETest, RegistryQueuesWorkWhenCupsIsNotThereOrDoesNotAnswer)
{
    harness::Simulator& sim = StartPrinter("lp0");
    WriteMachineRegistry(RegistryQueues(Loopback().Text(), Root().PathOf("dev/usb/lp0")));
    const std::string package = WriteData("label.rpk", Package("HX-5170K", {Layout("LABEL")}));
    const std::string silentSocket = Root().PathOf("silent.sock");
    testsupport::SilentServer silent(silentSocket);
    ASSERT_TRUE(silent.Listening());
    size_t stored = 0;
    for (const std::string& server : {*Root().GetEnv("CUPS_SERVER"), silentSocket}) {
        SCOPED_TRACE(server);
        Root().SetEnv("CUPS_SERVER", server);
        ExpectRun({"/printer:Label LAN", "/send_rpk:" + package}, 0,
                  kWarning + "Transferring label.rpk\nVerifying label.rpk\nSucceeded.\n");
        // Each lookup of a server that says nothing costs its second: a run asks once
        // at most.
        EXPECT_LE(silent.TakeConnections(), 1u);
        ExpectRun({"/printer:Label USB", "/send_rpk:" + package}, 0,
                  kWarning +
                      "Transferring label.rpk\nWaiting for receiving completion label.rpk\nWaiting for writing "
                      "completion label.rpk\nVerifying label.rpk\nSucceeded.\n");
        EXPECT_LE(silent.TakeConnections(), 1u);
        stored += 2;
        EXPECT_EQ(Stored(sim, "LABEL", stored), stored);
    }
}

TEST_F(MachinePrintersE2ETest, RegistryQueueWinsOverACupsQueueOfTheSameName)
{
    REQUIRE_CUPSD();
    harness::Simulator& sim = StartPrinter("lp0");
    // CUPS's queue of that name leads nowhere the program can reach.
    ASSERT_TRUE(Cups().AddQueue("Label_LAN", "socket://" + Loopback().Text() + ":9100"));
    ASSERT_TRUE(Cups().AddQueue("label", "ipp://127.0.0.1:631/ipp/print"));
    WriteMachineRegistry(RegistryQueues(Loopback().Text(), Root().PathOf("dev/usb/lp0")) +
                         "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Label]\n"
                         "\"Port\"=\"IP_" +
                         Loopback().Text() + "\"\n\n");
    const std::string package = WriteData("label.rpk", Package("HX-5170K", {Layout("LABEL")}));
    ExpectRun({"/printer:Label", "/send_rpk:" + package}, 0,
              kWarning + "Transferring label.rpk\nVerifying label.rpk\nSucceeded.\n");
    ExpectRun({"/printer:Label_LAN", "/send_rpk:" + package}, 0,
              kWarning + "Transferring label.rpk\nVerifying label.rpk\nSucceeded.\n");
    EXPECT_EQ(Stored(sim, "LABEL", 2), 2u);
}

// A queue that neither the registry file nor an answering CUPS server holds: the
// line says which server could not be asked, and why.
TEST_F(MachinePrintersE2ETest, MissingQueueNamesTheCupsServerThatCouldNotBeAsked)
{
    const std::string unreachable =
        "0300\tCannot get printer information, please check whether printer screen is home.";
    const std::string nowhere = *Root().GetEnv("CUPS_SERVER");
    const std::string silentSocket = Root().PathOf("silent.sock");
    testsupport::SilentServer silent(silentSocket);
    ASSERT_TRUE(silent.Listening());
    const std::string refusing = Loopback().Text() + ":1";
    ASSERT_TRUE(harness::Cupsd::Installed()) << harness::Cupsd::kMissing;
    harness::Cupsd stopped;
    ASSERT_TRUE(stopped.Running());
    stopped.Stop();
    const struct {
        std::string server;
        std::string cause; // after the server's name
    } cases[] = {
        {nowhere, "(No such file or directory)"},
        {refusing, "(Connection refused)"},
        {silentSocket, "(no answer within 1000 ms)"},
        {stopped.Socket(), "("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        Root().SetEnv("CUPS_SERVER", c.server);
        const harness::RunResult r = Run({"/printer:Label", "/get_devicename"});
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, 300 & 0xFF) << harness::Describe(r);
        EXPECT_EQ(r.out.rfind(unreachable, 0), 0u) << r.out;
        const std::string line = "Zentag: print queue \"Label\": not in the registry file, and the CUPS server " +
                                 c.server + " could not be asked " + c.cause;
        EXPECT_EQ(r.err.rfind(line, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }

    // A server that answered and holds no such queue: the queue is not installed.
    REQUIRE_CUPSD();
    const harness::RunResult r = Run({"/printer:Label", "/get_devicename"});
    ASSERT_TRUE(r.exited) << harness::Describe(r);
    EXPECT_EQ(r.err, "Zentag: print queue \"Label\": not installed\n");
}

// A UDP port of a loopback address that takes queries and never answers them: a
// resolver that hangs.
class SilentResolver {
public:
    explicit SilentResolver(const std::string& address)
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(53);
        bound_ = fd_ >= 0 && ::inet_pton(AF_INET, address.c_str(), &at.sin_addr) == 1 &&
                 ::bind(fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
    }
    ~SilentResolver()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    SilentResolver(const SilentResolver&) = delete;
    SilentResolver& operator=(const SilentResolver&) = delete;
    bool Bound() const { return bound_; }
    // True when a query has come (and stays unanswered).
    bool Asked() const
    {
        char query[512];
        return ::recv(fd_, query, sizeof query, MSG_DONTWAIT) > 0;
    }

private:
    int fd_ = -1;
    bool bound_ = false;
};

// client.conf names a server whose name the resolver never answers for: every run
// is given its one second, registry queues too. The runs see a resolver of their
// own in a mount namespace whose /etc/resolv.conf names the silent one.
TEST_F(MachinePrintersE2ETest, ServerNameThatIsNeverResolvedHoldsNoRun)
{
    if (!Privileged()) GTEST_SKIP() << "a mount namespace and port 53 need a root test run";
    if (::access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "unshare (util-linux) is missing";
    harness::ProcessSpec probe;
    probe.path = "/usr/bin/unshare";
    probe.argv = {"unshare", "--mount", "--", "/bin/true"};
    probe.timeout = std::chrono::seconds(10);
    const harness::RunResult probed = harness::RunProcess(probe);
    if (!probed.exited || probed.exitStatus != 0) GTEST_SKIP() << "no mount namespace may be made here: " << probed.err;
    harness::LoopbackAddress dns;
    SilentResolver resolver(dns.Text());
    ASSERT_TRUE(resolver.Bound());
    // Without the bound, a lookup waits 30 s a try, twice: far beyond the runs' limit.
    const std::string resolvConf = Root().PathOf("resolv.conf");
    Root().WriteFile(resolvConf, "nameserver " + dns.Text() + "\noptions timeout:30 attempts:2\n");
    Root().WriteFile(Root().HomeDir() + "/.cups/client.conf", "ServerName cups-server.test\n");
    Root().UnsetEnv("CUPS_SERVER");
    StartPrinter("lp0");
    WriteMachineRegistry(RegistryQueues(Loopback().Text(), Root().PathOf("dev/usb/lp0")));

    auto runIsolated = [&](const std::string& queue) {
        harness::ProcessSpec spec;
        spec.path = "/usr/bin/unshare";
        spec.argv = {"unshare",
                     "--mount",
                     "--propagation",
                     "private",
                     "--",
                     "/bin/sh",
                     "-c",
                     "mount --bind \"$0\" /etc/resolv.conf && exec \"$@\"",
                     resolvConf,
                     ProgramPath(),
                     "/printer:" + queue,
                     "/get_devicename"};
        spec.env = Root().Environment();
        spec.workingDir = Root().Path();
        spec.timeout = std::chrono::seconds(15);
        return harness::RunProcess(spec);
    };
    const harness::RunResult registered = runIsolated("Label LAN");
    ASSERT_TRUE(registered.exited) << harness::Describe(registered);
    EXPECT_EQ(registered.exitStatus, 0) << harness::Describe(registered);
    EXPECT_EQ(registered.out.rfind("Tarvell HX-5170K", 0), 0u) << registered.out;
    EXPECT_EQ(registered.err, "");

    const harness::RunResult missing = runIsolated("Label");
    ASSERT_TRUE(missing.exited) << harness::Describe(missing);
    EXPECT_EQ(missing.exitStatus, 300 & 0xFF) << harness::Describe(missing);
    EXPECT_EQ(missing.err,
              "Zentag: print queue \"Label\": not in the registry file, and the CUPS server cups-server.test:631 "
              "could not be asked (its name lookup gave no answer within 1000 ms)\n");
    EXPECT_TRUE(resolver.Asked()); // the name went to the silent resolver
}

} // namespace
} // namespace e2e
