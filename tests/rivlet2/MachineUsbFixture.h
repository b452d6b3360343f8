#pragma once
// A system image whose machine holds kernel USB printers: its sysfs and device
// nodes under the test root, a queue on USB001 whose device instance is a printer's
// child, and the paths a resolver over a fake USB system opens for that queue.
#include "FakeUsbSystem.h"
#include "SystemImageTest.h"

#include "rivlet2/PortHandles.h"
#include "rivlet2/PortResolver.h"

#include "platform/process/Clock.h"
#include "platform/devices/UsbPrinters.h"

#include <string>
#include <vector>

namespace rivlet2test {

class MachineUsbFixture : public SystemImageTest {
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

} // namespace rivlet2test
