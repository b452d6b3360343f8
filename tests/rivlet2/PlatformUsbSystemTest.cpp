// The machine's USB system: the cause a node that is there but cannot be opened
// gives on standard error, and the errors that mean the printer is unplugged.
#include "MachineUsbFixture.h"

#include "KernelUsbTree.h"

#include "rivlet2/PlatformUsbSystem.h"

#include "platform/devices/UsbPrinters.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace rivlet2test {
namespace {

using testsupport::KernelUsbPrinter;
using PlatformUsbSystemTest = MachineUsbFixture;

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

TEST_F(PlatformUsbSystemTest, NodeThatCannotBeOpenedSaysWhyOnce)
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
