// Finding the device path over hand-written system images: the print monitor's
// ports, the registry walk over USB devices of the listed vendors, the printer
// interfaces of the device's parent, and the one-entry cache; then over the
// machine's own USB printers (a queue whose device is a printer of the kernel's
// view, by the registry walk when its vendor is listed, else by its printer
// interface), and over the example system image of the repository.
#include "CoreFixture.h"
#include "MachineUsbFixture.h"

#include "rivlet2/PortResolver.h"
#include "rivlet2/UsbDevicePrefixes.h"

#include "platform/devices/Devices.h"
#include "platform/devices/Spooler.h"
#include "platform/devices/UsbPrinters.h"

#include "KernelUsbTree.h"
#include "ParamName.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace rivlet2test {
namespace {

using rivlet2::CPortResolver;
using rivlet2::DeviceAccess;
using rivlet2::PortHandles;

const char kPrinters[] = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";
const char kUsb[] = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\";

std::string Queue(const std::string& name, const std::string& port, const char* instanceId)
{
    std::string text = "[" + std::string(kPrinters) + name + "]\n\"Port\"=\"" + port + "\"\n\n";
    text += "[" + std::string(kPrinters) + name + "\\PnPData]\n";
    if (instanceId != nullptr) text += "\"DeviceInstanceId\"=\"" + std::string(instanceId) + "\"\n";
    return text + "\n";
}

// A USB device instance; symbolic == nullptr leaves out its Device Parameters.
std::string UsbInstance(const std::string& device, const std::string& instance, const std::string& parentIdPrefix,
                        const char* symbolic)
{
    std::string key = std::string(kUsb) + device + "\\" + instance;
    std::string text = "[" + key + "]\n\"ParentIdPrefix\"=\"" + parentIdPrefix + "\"\n\n";
    if (symbolic != nullptr) text += "[" + key + "\\Device Parameters]\n\"SymbolicName\"=\"" + symbolic + "\"\n\n";
    return text;
}

class ResolverTest : public SystemImageTest {
protected:
    std::vector<std::string> Resolve(const std::string& queue, const std::string& port)
    {
        system_.ClearLog();
        resolver_.OpenPortHandles(queue, port, handles_);
        std::vector<std::string> paths;
        for (const auto& open : system_.Opens()) paths.push_back(open.path);
        return paths;
    }
    static std::vector<std::string> Three(const std::string& path) { return {path, path, path}; }

    platform::FakeClock clock_;
    FakeUsbSystem system_{clock_};
    CPortResolver resolver_{system_, kTestPrefixes};
    PortHandles handles_;
};

// --- the print monitor ---------------------------------------------------------

const char kMonitor[] =
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\QM/LX USB Interface\\qmusb(Label)]\n"
    "\"pInterface\"=\"\\\\\\\\.\\\\qmusbmon0\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\QM/LX USB Interface\\QMUSB(Unplugged)]\n"
    "\"pInterface\"=\"\\\\\\\\.\\\\qmusbmon1\"\n"
    "\n";

struct MonitorCase {
    const char* port;
    std::vector<std::string> opened;
    bool complete;
};

inline void PrintTo(const MonitorCase& c, std::ostream* os) { *os << ParamName(c.port); }

class MonitorTest : public ResolverTest, public ::testing::WithParamInterface<MonitorCase> {};

TEST_P(MonitorTest, MonitorPortsOpenTheirInterfaceAndPipes)
{
    // The registry walk would find this queue's device: the monitor never looks.
    WriteMachineRegistry(kMonitor + std::string(kLabelQueueRegistry) +
                         Queue("Monitor Q", GetParam().port, "USBPRINT\\\\TARVELLHX-5170K\\\\7&2a1b3c4d&0&USB001"));
    system_.Device(kDevicePath);
    system_.Device("\\\\.\\qmusbmon0");
    system_.Device("\\\\.\\qmusbmon0\\PIPE01");
    system_.Device("\\\\.\\qmusbmon0\\PIPE00");

    EXPECT_EQ(Resolve("Monitor Q", GetParam().port), GetParam().opened);
    EXPECT_EQ(handles_.Complete(), GetParam().complete);
    if (GetParam().complete) {
        EXPECT_EQ(system_.Opens()[0].access, DeviceAccess::ReadWrite);
        EXPECT_EQ(system_.Opens()[1].access, DeviceAccess::Write);
        EXPECT_EQ(system_.Opens()[2].access, DeviceAccess::Read);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ports, MonitorTest,
    ::testing::Values(
        // The prefix is taken without case, the port's key name exactly.
        MonitorCase{"qmusb(Label)", {"\\\\.\\qmusbmon0", "\\\\.\\qmusbmon0\\PIPE01", "\\\\.\\qmusbmon0\\PIPE00"}, true},
        MonitorCase{"QMUSB(LABEL)", {}, false}, MonitorCase{"QMUSB(Unplugged)", {"\\\\.\\qmusbmon1"}, false},
        MonitorCase{"QMUSB(None)", {}, false}));

// --- the registry walk -----------------------------------------------------------

std::string WalkRegistry()
{
    return Queue("Label A", "USB001", "USBPRINT\\\\TARVELLHX-5170K\\\\7&aaaa1111&0&USB001") +
           Queue("Label B", "USB002", "USBPRINT\\\\TARVELLWN-654\\\\7&bbbb2222&0&USB002") +
           Queue("Label C", "USB003", "USBPRINT\\\\OTHER\\\\7&cccc3333&0&USB003") +
           Queue("Label E", "USB004", "USBPRINT\\\\TARVELLHX-5170K\\\\7&eeee&0&USB004") +
           UsbInstance("VID_1111&PID_2001", "SERIALA", "7&AAAA1111&0",
                       "\\\\??\\\\usb#vid_1111&pid_2001#seriala#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}") +
           UsbInstance("VID_1111&PID_2001", "SERIALE1", "7&eeee&0", nullptr) +
           UsbInstance("Vid_2222&Pid_2abc", "SERIALB", "7&bbbb2222&0",
                       "\\\\??\\\\usb#vid_2222&pid_2abc#serialb#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}") +
           UsbInstance("Vid_2222&Pid_2abc", "SERIALE2", "7&eeee&0",
                       "\\\\??\\\\usb#vid_2222&pid_2abc#seriale2#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}") +
           // Not listed: another vendor, and a listed vendor's product of another series.
           UsbInstance("Vid_9999&Pid_2000", "SERIALC", "7&cccc3333&0",
                       "\\\\??\\\\usb#vid_9999&pid_2000#serialc#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}") +
           UsbInstance("Vid_3333&Pid_1000", "SERIALD", "7&cccc3333&0",
                       "\\\\??\\\\usb#vid_3333&pid_1000#seriald#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}");
}

struct WalkCase {
    const char* queue;
    const char* port;
    const char* path; // empty: no path
};

inline void PrintTo(const WalkCase& c, std::ostream* os) { *os << ParamName(std::string(c.queue) + "-" + c.port); }

class RegistryWalkTest : public ResolverTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(RegistryWalkTest, InstanceWithTheQueuesParentPrefixGivesThePath)
{
    WriteMachineRegistry(WalkRegistry());

    std::vector<std::string> opened = Resolve(GetParam().queue, GetParam().port);
    if (*GetParam().path == '\0') {
        EXPECT_TRUE(opened.empty());
    } else {
        EXPECT_EQ(opened, Three(GetParam().path));
    }
}

INSTANTIATE_TEST_SUITE_P(
    TwoListedDevices, RegistryWalkTest,
    ::testing::Values(
        WalkCase{"Label A", "USB001", "\\\\?\\usb#vid_1111&pid_2001#seriala#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}"},
        WalkCase{"Label B", "USB002", "\\\\?\\usb#vid_2222&pid_2abc#serialb#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}"},
        // The queue is found by its port alone.
        WalkCase{"", "USB002", "\\\\?\\usb#vid_2222&pid_2abc#serialb#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}"},
        // Only devices of vendors that are not listed carry this prefix.
        WalkCase{"Label C", "USB003", ""},
        // The first equal instance has no symbolic name: the walk ends there.
        WalkCase{"Label E", "USB004", ""}));

// --- the printer interfaces of the parent -----------------------------------------

class InterfaceFallbackTest : public ResolverTest {
protected:
    void SetUp() override
    {
        ResolverTest::SetUp();
        Root().WriteFile(Root().Path() + "/endpoint-x", "");
        Root().WriteFile(Root().Path() + "/endpoint-b", "");
        const std::string classKey =
            "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\"
            "{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}\\";
        WriteMachineRegistry(
            Queue("Label F", "USB005", "USBPRINT\\\\TARVELLHX-5170K\\\\7&ffff0000&0&USB005") +
            Queue("Label M", "USB006", nullptr) +
            // A listed device that belongs to another queue: the walk finds nothing.
            UsbInstance("Vid_1111&Pid_2000", "SN9", "7&99999999&0", "\\\\??\\\\usb#sn9") +
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USBPRINT\\TARVELLHX-5170K\\7&ffff0000&0&USB005]\n"
            "\"Parent\"=\"USB\\\\VID_1111&PID_2000\\\\SN5\"\n\n"
            "[" +
            classKey +
            "##?#USB#VID_1111&PID_2000#SNX]\n"
            "\"DeviceInstance\"=\"USB\\\\VID_1111&PID_2000\\\\SNX\"\n"
            "\"DevicePath\"=\"\\\\\\\\?\\\\usb#snx\"\n\n"
            "[" +
            classKey +
            "##?#USB#VID_1111&PID_2000#SN5#a]\n"
            "\"DeviceInstance\"=\"usb\\\\vid_1111&pid_2000\\\\sn5\"\n"
            "\"DevicePath\"=\"\\\\\\\\?\\\\usb#sn5#gone\"\n\n"
            "[" +
            classKey +
            "##?#USB#VID_1111&PID_2000#SN5#b]\n"
            "\"DeviceInstance\"=\"USB\\\\VID_1111&PID_2000\\\\SN5\"\n"
            "\"DevicePath\"=\"\\\\\\\\?\\\\usb#sn5#b\"\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentag\\Devices]\n"
            "\"\\\\\\\\?\\\\usb#snx\"=\"" +
            Root().Path() +
            "/endpoint-x\"\n"
            "\"\\\\\\\\?\\\\usb#sn5#gone\"=\"" +
            Root().Path() +
            "/endpoint-gone\"\n"
            "\"\\\\\\\\?\\\\USB#SN5#B\"=\"" +
            Root().Path() + "/endpoint-b\"\n\n");
    }
};

TEST_F(InterfaceFallbackTest, PresentInterfaceOfTheParentGivesThePath)
{
    EXPECT_EQ(Resolve("Label F", "USB005"), Three("\\\\?\\usb#sn5#b"));
    EXPECT_EQ(Resolve("", "USB005"), Three("\\\\?\\usb#sn5#b"));
}

TEST_F(InterfaceFallbackTest, QueueWithoutInstanceIdFindsNothing)
{
    EXPECT_TRUE(Resolve("Label M", "USB006").empty());
    EXPECT_TRUE(Resolve("", "USB006").empty());
    EXPECT_FALSE(handles_.main);
}

// --- the cache ---------------------------------------------------------------------

TEST_F(ResolverTest, CachedPathServesTheSameNamesEvenAfterTheDeviceHasGone)
{
    WriteMachineRegistry(kLabelQueueRegistry);
    system_.Device(kDevicePath);
    ASSERT_EQ(Resolve("Label 1", "USB001"), Three(kDevicePath));

    // The device's registry entries go; the queue stays.
    WriteMachineRegistry(Queue("Label 1", "USB001", "USBPRINT\\\\TARVELLHX-5170K\\\\7&2a1b3c4d&0&USB001"));
    EXPECT_EQ(Resolve("Label 1", "USB001"), Three(kDevicePath));

    // Other names resolve afresh, and fail now.
    EXPECT_TRUE(Resolve("", "USB001").empty());
    EXPECT_TRUE(Resolve("Label 1", "USB002").empty());
    // A failed resolution leaves the entry.
    EXPECT_EQ(Resolve("Label 1", "USB001"), Three(kDevicePath));
}

TEST_F(ResolverTest, NewPathReplacesTheCacheEntry)
{
    WriteMachineRegistry(kLabelQueueRegistry);
    ASSERT_EQ(Resolve("Label 1", "USB001"), Three(kDevicePath));
    ASSERT_EQ(Resolve("", "USB001"), Three(kDevicePath));

    WriteMachineRegistry(Queue("Label 1", "USB001", "USBPRINT\\\\TARVELLHX-5170K\\\\7&2a1b3c4d&0&USB001"));
    // The entry is now for the empty queue name: the first names resolve afresh.
    EXPECT_TRUE(Resolve("Label 1", "USB001").empty());
    EXPECT_EQ(Resolve("", "USB001"), Three(kDevicePath));
}

struct PrefixCase {
    const char* instanceId;
    bool found;
    const char* prefix;
};

inline void PrintTo(const PrefixCase& c, std::ostream* os) { *os << ParamName(c.instanceId); }

class ParentPrefixTest : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(ParentPrefixTest, LastPartLessItsLastSevenCharacters)
{
    std::string prefix = "unchanged";
    EXPECT_EQ(CPortResolver::ParentIdPrefixOf(GetParam().instanceId, prefix), GetParam().found);
    EXPECT_EQ(prefix, GetParam().prefix);
}

INSTANTIATE_TEST_SUITE_P(Ids, ParentPrefixTest,
                         ::testing::Values(PrefixCase{"USBPRINT\\HX\\7&2a1b3c4d&0&USB001", true, "7&2a1b3c4d&0"},
                                           PrefixCase{"A\\B\\12345678", true, "1"},
                                           PrefixCase{"A\\B\\1234567", false, "unchanged"},
                                           PrefixCase{"7&2a1b3c4d&0&USB001", false, "unchanged"}));

// --- the machine's own USB printers --------------------------------------------

using PortResolverTest = MachineUsbFixture;

TEST_F(PortResolverTest, QueueReachesTheKernelsPrinterByTheWalkOrByItsInterface)
{
    testsupport::KernelUsbPrinter first;
    first.serial = "000000002";
    first.usbPort = "1-2";
    testsupport::PlugKernelUsbPrinter(Sysfs(), first);
    testsupport::KernelUsbPrinter wanted;
    wanted.number = 1;
    testsupport::PlugKernelUsbPrinter(Sysfs(), wanted);
    const platform::UsbPrinter printer = platform::ListUsbPrinters().at(1);
    ASSERT_EQ(printer.serial, "000000001");
    WriteQueueOn(printer);
    const std::string path = platform::UsbDevicePath(printer);
    const std::vector<std::string> three = {path, path, path};
    const std::vector<std::string> listed = {rivlet2::MakeDevicePrefix("0000", '2')};
    const std::vector<std::string> unlisted = {rivlet2::MakeDevicePrefix("1111", '2')};

    // The walk takes a listed vendor's device whether or not its node is there.
    EXPECT_EQ(Opened(listed), three);
    // The interface walk takes any vendor's, but only a present one.
    EXPECT_TRUE(Opened(unlisted).empty());
    Root().WriteFile(Node(1), "");
    EXPECT_EQ(Opened(unlisted), three);
}

// --- the example system image ----------------------------------------------------

// examples/HKLM.reg, which the README points a user with a real printer to, read as
// the program reads it: the USB queue's walk ends at the device node, so the
// example stays true.
std::string ExampleImage()
{
    std::ifstream in(std::string(ZENTAG_SOURCE_DIR) + "/examples/HKLM.reg", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ExampleSystemImage, UsbQueueReachesItsDeviceNode)
{
    harness::TestRoot root;
    harness::ScopedProcessEnvironment env(root.Environment());
    const std::string image = ExampleImage();
    ASSERT_FALSE(image.empty());
    root.WriteFile(root.SystemDir() + "/HKLM.reg", image);

    std::vector<std::string> queues;
    for (const platform::PrinterInfo& printer : platform::Spooler::EnumLocalPrinters())
        queues.push_back(printer.name + " " + printer.port);
    EXPECT_EQ(queues, (std::vector<std::string>{"Label Net IP_192.0.2.10", "Label USB USB001"}));

    platform::FakeClock clock;
    FakeUsbSystem system{clock};
    // The example's vendor ids accept its device.
    rivlet2::CPortResolver resolver{system, rivlet2::ConfiguredDevicePrefixes()};
    std::string path;
    ASSERT_TRUE(resolver.FindUsbPathByRegistry("Label USB", "USB001", path));
    EXPECT_EQ(path, "\\\\?\\usb#vid_0000&pid_2000#000000001#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}");
    std::string endpoint;
    ASSERT_TRUE(platform::LookupDeviceEndpoint(path, endpoint));
    EXPECT_EQ(endpoint, "/dev/usb/lp0");
}

} // namespace
} // namespace rivlet2test
