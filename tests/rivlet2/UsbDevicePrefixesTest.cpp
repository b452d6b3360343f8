// The vendor ids of the USB devices the registry walk takes: from the system
// image's setting when it lists three well-formed ones, else the build's.
#include "SystemImageTest.h"

#include "rivlet2/UsbDevicePrefixes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rivlet2test {
namespace {

using UsbDevicePrefixesTest = SystemImageTest;

TEST_F(UsbDevicePrefixesTest, VendorIdsComeFromTheSystemImageElseFromTheBuild)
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

} // namespace
} // namespace rivlet2test
