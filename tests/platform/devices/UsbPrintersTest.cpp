// The kernel's USB printers read from a sysfs tree the test lays out, the names the
// device tree gives them, and that tree beside the registry file's device keys.
#include "platform/devices/Devices.h"
#include "platform/devices/UsbPrinters.h"

#include "KernelUsbTree.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using platform::UsbPrinter;
using testsupport::KernelUsbPrinter;
using testsupport::PlugKernelUsbPrinter;

// Each test gets a fresh system image folder, and Sysfs and Devfs are its sys and dev folders, so
// the printer list and endpoint lookups these tests expect are built only from entries the test
// lays out there.
class UsbPrintersTest : public ::testing::Test {
protected:
    std::string Sysfs() const { return image.folder / "sys"; }
    std::string Devfs() const { return image.folder / "dev"; }
    // Writes the printer's kernel entries under Sysfs through the test support helper. A printer
    // is only listed if it has been plugged before ListUsbPrinters is called.
    void Plug(const KernelUsbPrinter& p) { PlugKernelUsbPrinter(Sysfs(), p); }
    // The device node as a file: the endpoint exists.
    void MakeNode(unsigned number) { testenv::WriteText(Devfs() + "/usb/lp" + std::to_string(number), ""); }

    testenv::SystemImageFixture image;
};

// Three printers are plugged, but only two are expected back. The result must be ordered by node
// number, not by the order of plugging.
TEST_F(UsbPrintersTest, PrintersComeInNodeOrderWithTheirIds)
{
    // This printer is plugged before `first` but has the higher number, 10. Index 1 in the result
    // therefore shows that ordering follows node numbers.
    KernelUsbPrinter second;
    second.number = 10;
    second.usbPort = "1-4";
    second.vendorId = "04F9";
    second.serial = "B10";
    Plug(second);
    KernelUsbPrinter first;
    first.usbPort = "1-1.2";
    // Without a serial, the printer's serial is expected to read back as the empty string.
    first.hasSerial = false;
    Plug(first);
    KernelUsbPrinter broken;
    broken.number = 3;
    broken.usbPort = "1-3";
    // "xyz" is not a hexadecimal vendor id. This printer is expected to be left out entirely,
    // which is why three plugged printers give two results.
    broken.vendorId = "xyz";
    Plug(broken);
    // Entries of the class that are no printer nodes.
    std::filesystem::create_directories(Sysfs() + "/class/usbmisc/hiddev0");
    // "lp01" has a leading zero and "hiddev0" has another name. Neither is expected to count as a
    // printer node.
    std::filesystem::create_directories(Sysfs() + "/class/usbmisc/lp01");

    const std::vector<UsbPrinter> printers = platform::ListUsbPrinters();
    ASSERT_EQ(printers.size(), 2u);
    // `first` never sets a number, so its default gives 0, and its node is lp0.
    EXPECT_EQ(printers[0].number, 0u);
    EXPECT_EQ(printers[0].node, Devfs() + "/usb/lp0");
    EXPECT_EQ(printers[0].serial, "");
    EXPECT_EQ(printers[0].deviceName, "1-1.2");
    EXPECT_EQ(printers[0].ieee1284Id, first.ieee1284Id);
    EXPECT_EQ(printers[1].number, 10u);
    EXPECT_EQ(printers[1].node, Devfs() + "/usb/lp10");
    // The vendor id was plugged as "04F9" and is expected back in lower case.
    EXPECT_EQ(printers[1].vendorId, "04f9");
    // `second` never sets a product id, so "2000" is the KernelUsbPrinter default. The same value
    // appears as Pid_2000 in the registry tests below.
    EXPECT_EQ(printers[1].productId, "2000");
    EXPECT_EQ(printers[1].serial, "B10");
}

// With no sysfs tree laid out, the list is simply empty rather than an error.
TEST_F(UsbPrintersTest, NoTreeMeansNoPrinters) { EXPECT_TRUE(platform::ListUsbPrinters().empty()); }

TEST(UsbPrinterNamesTest, NamesFollowIdsAndSerialNotTheNode)
{
    UsbPrinter p;
    p.number = 4;
    p.vendorId = "04f9";
    p.productId = "2042";
    p.serial = "000000001";
    p.deviceName = "1-1";
    EXPECT_EQ(platform::UsbDeviceKey(p), "Vid_04f9&Pid_2042");
    EXPECT_EQ(platform::UsbInstanceId(p), "USB\\Vid_04f9&Pid_2042\\000000001");
    EXPECT_EQ(platform::UsbDevicePath(p),
              "\\\\?\\usb#vid_04f9&pid_2042#000000001#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}");
    // The prefix is 12 characters: "7&", eight middle characters, then "&0". Only its two ends are
    // checked here.
    const std::string prefix = platform::UsbParentIdPrefix(p);
    ASSERT_EQ(prefix.size(), 12u);
    EXPECT_EQ(prefix.substr(0, 2), "7&");
    EXPECT_EQ(prefix.substr(10), "&0");

    // A printer replugged with another node number and another port keeps the same prefix. A
    // different serial gives a different one.
    UsbPrinter replugged = p;
    replugged.number = 0;
    replugged.deviceName = "2-3";
    EXPECT_EQ(platform::UsbParentIdPrefix(replugged), prefix);
    UsbPrinter other = p;
    other.serial = "000000002";
    EXPECT_NE(platform::UsbParentIdPrefix(other), prefix);

    // A serial that cannot be a key name gives way to the device's place.
    for (const char* serial : {"", "A#1", "A\\1", "A&1", "A 1"}) {
        UsbPrinter odd = p;
        odd.serial = serial;
        // An empty serial, or one containing '#', '\\', '&' or a space, falls back to the device
        // name "1-1" for the instance key.
        EXPECT_EQ(platform::UsbInstanceKey(odd), "1-1") << serial;
    }
}

// Either field name is accepted. Names are matched regardless of case, with spaces around names
// and values trimmed. The last field needs no closing semicolon. "MFGX" does not match "MFG". A
// field that is present but empty is still found.
TEST(Ieee1284FieldTest, FieldsByAnyOfTheirNames)
{
    const struct {
        const char* id;
        const char* value; // nullptr: not found
    } cases[] = {
        {"MFG:Tarvell;MDL:HX-5170K;", "Tarvell"},
        {"MANUFACTURER:Tarvell;MODEL:HX-5170K;", "Tarvell"},
        {"CMD:TPCL; mfg : Tarvell ;MDL:HX", "Tarvell"},
        {"MDL:HX;MFG:", ""},
        {"MDL:HX-5170K;CLS:PRINTER", nullptr},
        {"MFGX:Tarvell;", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        // A sentinel value: the empty-value case can only pass if the field was really assigned.
        std::string value = "unchanged";
        const bool found = platform::Ieee1284Field(c.id, {"MFG", "MANUFACTURER"}, value);
        EXPECT_EQ(found, c.value != nullptr) << c.id;
        if (c.value != nullptr) {
            EXPECT_EQ(value, c.value) << c.id;
        }
    }
}

// The file holds one instance, 000000009, under the same device key that the default kernel
// printer produces.
const char* kRegistryDevice =
    "Windows Registry Editor Version 5.00\n\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_0000&Pid_2000\\000000009]\n"
    "\"ParentIdPrefix\"=\"7&2a1b3c4d&0\"\n\n";

TEST_F(UsbPrintersTest, KernelPrintersJoinTheRegistryFilesDeviceKeys)
{
    testenv::WriteText(image.MachineFile(), kRegistryDevice);
    Plug(KernelUsbPrinter());
    const UsbPrinter printer = platform::ListUsbPrinters().at(0);

    platform::DeviceTreeView view;
    std::vector<std::string> names;
    ASSERT_EQ(view.EnumSubkeys("SYSTEM\\CurrentControlSet\\Enum\\USB", names), platform::RegStatus::Ok);
    // The registry file and the kernel both give Vid_0000&Pid_2000, yet only one device key is
    // listed: the two sources merge.
    EXPECT_EQ(names, std::vector<std::string>{"Vid_0000&Pid_2000"});
    // Looked up in lower case, the key is still found, so key names match regardless of case.
    ASSERT_EQ(view.EnumSubkeys("SYSTEM\\CurrentControlSet\\Enum\\USB\\vid_0000&pid_2000", names),
              platform::RegStatus::Ok);
    // The file's instance comes first, then the kernel printer's, which has the default serial
    // 000000001.
    EXPECT_EQ(names, (std::vector<std::string>{"000000009", "000000001"}));
    const std::string instance = "SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_0000&Pid_2000\\000000001";
    std::string text;
    ASSERT_TRUE(view.ReadString(instance, "ParentIdPrefix", text));
    EXPECT_EQ(text, platform::UsbParentIdPrefix(printer));
    ASSERT_TRUE(view.ReadString(instance + "\\Device Parameters", "SymbolicName", text));
    EXPECT_EQ(text, "\\??\\usb#vid_0000&pid_2000#000000001#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}");

    std::string endpoint;
    // The printer's device path resolves to its dev node, lp0.
    ASSERT_TRUE(platform::LookupDeviceEndpoint(platform::UsbDevicePath(printer), endpoint));
    EXPECT_EQ(endpoint, Devfs() + "/usb/lp0");
}

TEST_F(UsbPrintersTest, RegistryFileComesFirstForTheSamePath)
{
    Plug(KernelUsbPrinter());
    const std::string path = platform::UsbDevicePath(platform::ListUsbPrinters().at(0));
    std::string escaped;
    // Names in the registry file double each backslash, so every '\\' in the path is written
    // twice.
    for (char c : path) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    testenv::WriteText(image.MachineFile(),
                       "Windows Registry Editor Version 5.00\n\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentag\\Devices]\n\"" +
                           escaped + "\"=\"/tmp/sim/usb.sock\"\n");
    std::string endpoint;
    ASSERT_TRUE(platform::LookupDeviceEndpoint(path, endpoint));
    // A value for the same path in the registry file wins over the kernel's node.
    EXPECT_EQ(endpoint, "/tmp/sim/usb.sock");
}

TEST_F(UsbPrintersTest, PrinterNodeHasAChildForAQueueAndAPresentInterface)
{
    Plug(KernelUsbPrinter());
    const UsbPrinter printer = platform::ListUsbPrinters().at(0);
    // The child instance id ends with the printer's parent id prefix plus "&USB123". That prefix
    // is what links it to its parent, the printer's USB instance.
    const std::string child = "USBPRINT\\TarvellHX-5170K\\" + platform::UsbParentIdPrefix(printer) + "&USB123";
    std::string parent;
    EXPECT_TRUE(platform::DeviceNodeExists(child));
    ASSERT_TRUE(platform::GetDeviceNodeParent(child, parent));
    EXPECT_EQ(parent, "USB\\Vid_0000&Pid_2000\\000000001");
    EXPECT_TRUE(platform::DeviceNodeExists(parent));
    // Ids that must not resolve: a prefix no plugged printer has, an id that is too short, and a
    // bare port name.
    for (const char* stranger : {"USBPRINT\\TarvellHX-5170K\\7&00000000&0&USB123", "USBPRINT\\short", "USB001"}) {
        EXPECT_FALSE(platform::DeviceNodeExists(stranger)) << stranger;
        EXPECT_FALSE(platform::GetDeviceNodeParent(stranger, parent)) << stranger;
    }

    // The interface is present once its node exists.
    EXPECT_TRUE(platform::EnumPresentDeviceInterfaces(platform::kUsbPrintInterfaceClass, parent).empty());
    // Creating dev/usb/lp0 is what makes the interface present; before that the list is empty.
    MakeNode(0);
    const auto interfaces = platform::EnumPresentDeviceInterfaces(platform::kUsbPrintInterfaceClass, parent);
    ASSERT_EQ(interfaces.size(), 1u);
    EXPECT_EQ(interfaces[0].devicePath, platform::UsbDevicePath(printer));
}

} // namespace
