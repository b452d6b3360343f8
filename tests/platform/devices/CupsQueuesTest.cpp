// The spooler view with a real CUPS server beside the registry file: which queues
// it shows, the ports their device URIs give them, and the way from a USB queue to
// the kernel's printer. The cups package is one the build depends on: without its
// cupsd these tests fail rather than pass unseen.
#include "platform/devices/CupsQueues.h"
#include "platform/devices/Spooler.h"
#include "platform/devices/UsbPrinters.h"

#include "Cupsd.h"
#include "KernelUsbTree.h"
#include "LoopbackAddress.h"
#include "SilentServer.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::PrinterInfo;
using platform::Spooler;
using testsupport::KernelUsbPrinter;

const char* kMachine =
    "Windows Registry Editor Version 5.00\n\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Label 1]\n"
    "\"Port\"=\"USB001\"\n\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Net]\n"
    "\"Port\"=\"IP_127.0.0.9\"\n\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\IP_"
    "127.0.0.9]\n\"IPAddress\"=\"127.0.0.9\"\n\"HostName\"=\"\"\n\n";

class CupsQueuesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness::Cupsd::Installed()) << harness::Cupsd::kMissing;
        cupsd_ = std::make_unique<harness::Cupsd>();
        ASSERT_TRUE(cupsd_->Running());
        image.env.Set("CUPS_SERVER", cupsd_->Socket().c_str());
        testenv::WriteText(image.MachineFile(), kMachine);
    }
    void TearDown() override { platform::ForgetCupsQueues(); }

    // Queues added after the process first asked are seen once it forgets.
    void AddQueue(const std::string& name, const std::string& uri)
    {
        ASSERT_TRUE(cupsd_->AddQueue(name, uri));
        platform::ForgetCupsQueues();
    }
    void Plug(const KernelUsbPrinter& p) { testsupport::PlugKernelUsbPrinter(image.folder / "sys", p); }
    std::string Port(const std::string& queue)
    {
        PrinterInfo info;
        EXPECT_TRUE(Spooler::GetPrinter(queue, info)) << queue;
        return info.port;
    }
    std::string InstanceId(const std::string& queue)
    {
        platform::RegValue value;
        std::string id;
        if (Spooler::GetPrinterDataEx(queue, "PnPData", "DeviceInstanceId", value)) value.AsString(id);
        return id;
    }
    std::string PrefixOfNode(unsigned number)
    {
        for (const platform::UsbPrinter& p : platform::ListUsbPrinters()) {
            if (p.number == number) return platform::UsbParentIdPrefix(p);
        }
        return "no lp" + std::to_string(number);
    }

    testenv::SystemImageFixture image;
    std::unique_ptr<harness::Cupsd> cupsd_;
};

TEST_F(CupsQueuesTest, CupsQueuesFollowTheRegistryFilesWithPortsFromTheirDevices)
{
    AddQueue("net", "socket://127.0.0.20:9100");
    AddQueue("Socket", "socket://127.0.0.21:9100");
    AddQueue("Named", "socket://printer.invalid/port1");
    AddQueue("Usb", "usb://Tarvell/HX-5170K?serial=000000001");
    AddQueue("Other", "lpd://127.0.0.1/queue");

    std::vector<std::string> names;
    std::vector<std::string> ports;
    for (const PrinterInfo& p : Spooler::EnumLocalPrinters()) {
        names.push_back(p.name);
        ports.push_back(p.port);
    }
    // The registry file's "Net" wins over CUPS's "net".
    EXPECT_EQ(names, (std::vector<std::string>{"Label 1", "Net", "Named", "Other", "Socket", "Usb"}));
    ASSERT_EQ(ports.size(), 6u);
    EXPECT_EQ(ports[1], "IP_127.0.0.9");
    EXPECT_EQ(ports[2], "IP_printer.invalid");
    EXPECT_EQ(ports[3], "lpd://127.0.0.1/queue");
    EXPECT_EQ(ports[4], "IP_127.0.0.21");
    EXPECT_EQ(ports[5].substr(0, 3), "USB");
    EXPECT_EQ(platform::CupsServerUnasked(), ""); // the server answered
    EXPECT_NE(ports[5], "USB001");                // the registry file's queue has that one

    PrinterInfo info;
    ASSERT_TRUE(Spooler::GetPrinter("SOCKET", info));
    EXPECT_EQ(info.name, "Socket");
    EXPECT_EQ(info.driver, "Local Raw Printer"); // CUPS's make and model of a raw queue

    platform::StandardTcpIpPort port;
    ASSERT_TRUE(Spooler::GetStandardTcpIpPort("IP_127.0.0.21", port));
    EXPECT_EQ(port.ipAddress, "127.0.0.21");
    EXPECT_EQ(port.hostName, "");
    ASSERT_TRUE(Spooler::GetStandardTcpIpPort("ip_printer.invalid", port));
    EXPECT_EQ(port.ipAddress, "");
    EXPECT_EQ(port.hostName, "printer.invalid");
    ASSERT_TRUE(Spooler::GetStandardTcpIpPort("IP_127.0.0.9", port));
    EXPECT_EQ(port.ipAddress, "127.0.0.9");
    // The port of a queue the registry file hides is no port.
    EXPECT_FALSE(Spooler::GetStandardTcpIpPort("IP_127.0.0.20", port));
    EXPECT_FALSE(Spooler::GetStandardTcpIpPort("lpd://127.0.0.1/queue", port));
}

TEST_F(CupsQueuesTest, UsbQueueLeadsToTheKernelsPrinterOfItsSerial)
{
    AddQueue("Usb", "usb://Tarvell/HX-5170K?serial=000000001");
    AddQueue("Again", "usb://Tarvell/HX-5170K?serial=000000001&interface=0");
    AddQueue("Model", "usb://Tarvell/HX-5170K");
    const std::string port = Port("Usb");
    EXPECT_EQ(Port("Again"), port); // one device, one port
    EXPECT_NE(Port("Model"), port);
    // Nothing plugged in: no device to lead to.
    EXPECT_EQ(InstanceId("Usb"), "");

    KernelUsbPrinter other;
    other.serial = "000000002";
    other.usbPort = "1-2";
    other.ieee1284Id = "MFG:Tarvell;MDL:HX-5190KL;";
    Plug(other);
    KernelUsbPrinter wanted;
    wanted.number = 1;
    Plug(wanted);
    EXPECT_EQ(Port("Usb"), port); // plugging in changes no port
    EXPECT_EQ(InstanceId("Usb"), "USBPRINT\\TarvellHX-5170K\\" + PrefixOfNode(1) + "&" + port);
    EXPECT_EQ(InstanceId("usb"), InstanceId("Usb"));
    // Without a serial: the lowest-numbered printer of that make and model.
    KernelUsbPrinter later = wanted;
    later.number = 2;
    later.serial = "000000003";
    later.usbPort = "1-3";
    Plug(later);
    EXPECT_EQ(InstanceId("Model"), "USBPRINT\\TarvellHX-5170K\\" + PrefixOfNode(1) + "&" + Port("Model"));

    platform::RegValue value;
    EXPECT_FALSE(Spooler::GetPrinterDataEx("Usb", "PnPData", "Other", value));
    EXPECT_FALSE(Spooler::GetPrinterData("Usb", "DeviceInstanceId", value));
}

TEST_F(CupsQueuesTest, QueuePrintingToAUsbPrinterIsNamedForItsNode)
{
    AddQueue("Usb", "usb://Tarvell/HX-5170K?serial=000000001");
    AddQueue("Idle", "usb://Tarvell/HX-5170K?serial=000000001&interface=1");
    Plug(KernelUsbPrinter());
    const std::string node = image.folder / "dev/usb/lp0";
    EXPECT_TRUE(Spooler::QueuesPrintingTo(node).empty());

    // CUPS's own USB back end finds no such printer and keeps the job waiting.
    ASSERT_TRUE(cupsd_->SubmitJob("Usb"));
    std::vector<std::string> printing;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((printing = Spooler::QueuesPrintingTo(node)).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(printing, std::vector<std::string>{"Usb"}) << cupsd_->Command({"lpstat", "-p"});
    EXPECT_TRUE(Spooler::QueuesPrintingTo(image.folder / "dev/usb/lp1").empty());
}

// A server that cannot be asked is named, with why, and gives no queue.
TEST(CupsServerUnaskedTest, ServerThatCannotBeAskedIsNamedWithTheReason)
{
    testenv::SystemImageFixture image;
    harness::LoopbackAddress address;
    testsupport::SilentServer silentPort(address.Text(), 0);
    const std::string silentPath = image.folder / "silent.sock";
    testsupport::SilentServer silentSocket(silentPath);
    ASSERT_TRUE(silentPort.Listening());
    ASSERT_TRUE(silentSocket.Listening());
    const std::string nowhere = image.folder / "none.sock";
    const std::string silentAtPort = address.Text() + ":" + std::to_string(silentPort.Port());
    // Nothing listens on port 1 of the test's own address.
    const std::string refusing = address.Text() + ":1";
    const struct {
        std::string server; // CUPS_SERVER
        std::string cause;
    } cases[] = {
        {nowhere, nowhere + " could not be asked (No such file or directory)"},
        {refusing, refusing + " could not be asked (Connection refused)"},
        {silentAtPort, silentAtPort + " could not be asked (no answer within 1000 ms)"},
        {silentPath, silentPath + " could not be asked (no answer within 1000 ms)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        image.env.Set("CUPS_SERVER", c.server.c_str());
        std::vector<platform::CupsQueue> queues;
        std::string unasked;
        EXPECT_FALSE(platform::FetchCupsQueues(queues, &unasked));
        EXPECT_TRUE(queues.empty());
        EXPECT_EQ(unasked, "the CUPS server " + c.cause);
        // The process's lookup keeps the reason with its (empty) answer.
        EXPECT_TRUE(platform::CupsQueuesOfProcess().empty());
        EXPECT_EQ(platform::CupsServerUnasked(), unasked);
        platform::ForgetCupsQueues();
    }
    EXPECT_EQ(silentPort.TakeConnections(), 2u);
}

TEST_F(CupsQueuesTest, StoppedServerCannotBeAsked)
{
    // A server without queues answers that it has none: it was asked.
    std::vector<platform::CupsQueue> queues;
    std::string unasked = "old";
    EXPECT_TRUE(platform::FetchCupsQueues(queues, &unasked));
    EXPECT_TRUE(queues.empty());
    EXPECT_EQ(unasked, "");

    AddQueue("Label", "socket://127.0.0.20:9100");
    EXPECT_EQ(platform::CupsQueuesOfProcess().size(), 1u);
    cupsd_->Stop();
    platform::ForgetCupsQueues();
    EXPECT_TRUE(platform::CupsQueuesOfProcess().empty());
    unasked = platform::CupsServerUnasked();
    EXPECT_EQ(unasked.rfind("the CUPS server " + cupsd_->Socket() + " could not be asked (", 0), 0u) << unasked;
    PrinterInfo info;
    EXPECT_FALSE(Spooler::GetPrinter("Label", info));
}

} // namespace
