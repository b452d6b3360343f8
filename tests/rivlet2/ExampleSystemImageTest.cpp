// The example system image of the repository (examples/HKLM.reg), which the README
// points a user with a real printer to, read as the program reads it: the USB
// queue's walk ends at the device node, so the example stays true.
#include "CoreFixture.h"

#include "rivlet2/PortResolver.h"
#include "rivlet2/UsbDevicePrefixes.h"

#include "platform/Devices.h"
#include "platform/Spooler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace rivlet2test {
namespace {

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
