// The machine's own printers end to end: queues that a real cupsd holds and USB
// printers in a kernel tree laid out by the test, whose device node is the
// simulator's USB endpoint. The system image's registry file holds no queue.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Cupsd.h"
#include "Packages.h"
#include "SilentServer.h"
#include "Simulator.h"
#include "TargetE2ETest.h"
#include "TimeScale.h"
#include "ZentagTest.h"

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

using harness::SilentServer;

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

TEST_F(MachinePrintersE2ETest, RegistryQueuesWorkWhenCupsIsNotThereOrDoesNotAnswer)
{
    harness::Simulator& sim = StartPrinter("lp0");
    WriteMachineRegistry(RegistryQueues(Loopback().Text(), Root().PathOf("dev/usb/lp0")));
    const std::string package = WriteData("label.rpk", Package("HX-5170K", {Layout("LABEL")}));
    const std::string silentSocket = Root().PathOf("silent.sock");
    SilentServer silent(silentSocket);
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

} // namespace
} // namespace e2e
