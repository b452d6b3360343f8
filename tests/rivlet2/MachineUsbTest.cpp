// The library on the machine's own USB printers: a queue whose device is a printer
// of the kernel's view (by the registry walk when its vendor is listed, else by
// its printer interface), the vendor ids of the system image, and the cause a node
// that is there but cannot be opened gives on standard error.
#include "FakeUsbSystem.h"
#include "KernelUsbTree.h"
#include "SystemImageTest.h"

#include "rivlet2/PlatformUsbSystem.h"
#include "rivlet2/PortResolver.h"
#include "rivlet2/UsbDevicePrefixes.h"

#include "platform/UsbPrinters.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace rivlet2test {
namespace {

using testsupport::KernelUsbPrinter;

class MachineUsbTest : public SystemImageTest {
protected:
    std::string Sysfs() { return Root().Path() + "/sys"; }
    std::string Node(unsigned number) { return Root().Path() + "/dev/usb/lp" + std::to_string(number); }

    // A queue on USB001 whose device instance is the kernel printer's child.
    void WriteQueueOn(const platform::UsbPrinter& printer)
    {
        WriteMachineRegistry(
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Label]\n"
            "\"Port\"=\"USB001\"\n\n"
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Label\\PnPData]\n"
            "\"DeviceInstanceId\"=\"USBPRINT\\\\TarvellHX-5170K\\\\" +
            platform::UsbParentIdPrefix(printer) + "&USB001\"\n\n");
    }

    std::vector<std::string> Opened(const std::vector<std::string>& prefixes)
    {
        platform::FakeClock clock;
        FakeUsbSystem system{clock};
        rivlet2::CPortResolver resolver{system, prefixes};
        rivlet2::PortHandles handles;
        resolver.OpenPortHandles("Label", "USB001", handles);
        std::vector<std::string> paths;
        for (const auto& open : system.Opens()) paths.push_back(open.path);
        return paths;
    }
};

TEST_F(MachineUsbTest, QueueReachesTheKernelsPrinterByTheWalkOrByItsInterface)
{
    KernelUsbPrinter first;
    first.serial = "000000002";
    first.usbPort = "1-2";
    testsupport::PlugKernelUsbPrinter(Sysfs(), first);
    KernelUsbPrinter wanted;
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

TEST_F(MachineUsbTest, VendorIdsComeFromTheSystemImageElseFromTheBuild)
{
    const std::vector<std::string> built = rivlet2::ConfiguredDevicePrefixes();
    ASSERT_EQ(built.size(), 3u);
    const struct {
        const char* setting;
        std::vector<std::string> prefixes; // empty: the build's
    } cases[] = {
        {"04f9,1234,ABCD", {"Vid_04f9&Pid_2", "Vid_1234&Pid_2", "Vid_ABCD&Pid_9"}},
        {" 04f9 , 1234,abcd ", {"Vid_04f9&Pid_2", "Vid_1234&Pid_2", "Vid_abcd&Pid_9"}},
        {"04f9,1234", {}},
        {"04f9,1234,abcd,0001", {}},
        {"04f9,123,abcd", {}},
        {"04f9,12345,abcd", {}},
        {"04f9,12g4,abcd", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        WriteMachineRegistry(std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentag\\Usb]\n\"VendorIds\"=\"") + c.setting +
                             "\"\n\n");
        EXPECT_EQ(rivlet2::ConfiguredDevicePrefixes(), c.prefixes.empty() ? built : c.prefixes) << c.setting;
    }
    WriteMachineRegistry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentag\\Usb]\n\"VendorIds\"=dword:00000001\n\n");
    EXPECT_EQ(rivlet2::ConfiguredDevicePrefixes(), built);
}

TEST(DeviceOpenCauseTest, PermissionAndBusyNodesSayWhatToDo)
{
    const std::string denied = std::strerror(EACCES);
    const std::string busy = std::strerror(EBUSY);
    EXPECT_EQ(rivlet2::DeviceOpenCause(EACCES, {}), denied + " (the user may need to be in the lp group)");
    EXPECT_EQ(rivlet2::DeviceOpenCause(EPERM, {}),
              std::string(std::strerror(EPERM)) + " (the user may need to be in the lp group)");
    EXPECT_EQ(rivlet2::DeviceOpenCause(EBUSY, {}), busy + " (CUPS may be printing to it)");
    EXPECT_EQ(rivlet2::DeviceOpenCause(EBUSY, {"Label"}), busy + " (CUPS may be printing to it: queue Label)");
    EXPECT_EQ(rivlet2::DeviceOpenCause(EBUSY, {"Label", "Copy"}),
              busy + " (CUPS may be printing to it: queues Label, Copy)");
    EXPECT_EQ(rivlet2::DeviceOpenCause(EIO, {"Label"}), std::strerror(EIO));
    for (int error : {ENOENT, ENODEV, ENXIO, ECONNREFUSED}) EXPECT_TRUE(rivlet2::IsUnpluggedError(error)) << error;
    for (int error : {EACCES, EBUSY, EIO, EPROTOTYPE}) EXPECT_FALSE(rivlet2::IsUnpluggedError(error)) << error;
}

TEST_F(MachineUsbTest, NodeThatCannotBeOpenedSaysWhyOnce)
{
    testsupport::PlugKernelUsbPrinter(Sysfs(), KernelUsbPrinter());
    const platform::UsbPrinter printer = platform::ListUsbPrinters().at(0);
    // A stream socket where the printer's endpoint should be: it is there, but it
    // is not a device that can be opened.
    Root().WriteFile(Node(0), "");
    ::unlink(Node(0).c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, Node(0).c_str(), Node(0).size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 4), 0);

    rivlet2::CPlatformUsbSystem system;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(system.OpenDevice(platform::UsbDevicePath(printer), rivlet2::DeviceAccess::Read), nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    ::close(fd);
    EXPECT_EQ(said, "Zentag: cannot open the USB device " + Node(0) + ": " + std::strerror(EPROTOTYPE) + "\n");

    // An unplugged printer is waited for, not reported.
    ::unlink(Node(0).c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(system.OpenDevice(platform::UsbDevicePath(printer), rivlet2::DeviceAccess::Read), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
} // namespace rivlet2test
