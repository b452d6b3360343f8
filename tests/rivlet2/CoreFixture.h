#pragma once
// A core of the library on a fake machine and clock, over a system image that
// holds one queue, "Label 1" on port USB001, whose device the registry walk finds
// at kDevicePath; the device's lock is the mutex kPortMutex. The device prefixes are
// test placeholders.
#include "FakeUsbSystem.h"
#include "SystemImageTest.h"

#include "rivlet2/RivletCore.h"

#include "platform/process/Clock.h"

#include <memory>
#include <string>
#include <vector>

namespace rivlet2test {

inline const std::vector<std::string> kTestPrefixes = {"Vid_1111&Pid_2", "Vid_2222&Pid_2", "Vid_3333&Pid_9"};

inline const char kDevicePath[] = "\\\\?\\usb#vid_1111&pid_2000#000000001#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
inline const char kDeviceKey[] = "printer 1";
inline const char kPortMutex[] = "Global\\printer 1 OpenPort";

inline const char kLabelQueueRegistry[] =
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Label 1]\n"
    "\"Port\"=\"USB001\"\n"
    "\"Printer Driver\"=\"Tarvell HX-5170K\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Label 1\\PnPData]\n"
    "\"DeviceInstanceId\"=\"USBPRINT\\\\TARVELLHX-5170K\\\\7&2a1b3c4d&0&USB001\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_1111&Pid_2000\\000000001]\n"
    "\"ParentIdPrefix\"=\"7&2a1b3c4d&0\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_1111&Pid_2000\\000000001\\Device Parameters]\n"
    "\"SymbolicName\"=\"\\\\??\\\\usb#vid_1111&pid_2000#000000001#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\"\n"
    "\n";

class CoreTest : public SystemImageTest {
protected:
    void SetUp() override
    {
        SystemImageTest::SetUp();
        WriteMachineRegistry(kLabelQueueRegistry + extraRegistry_);
        device_ = &system_.Device(kDevicePath);
        system_.deviceKeys[kDevicePath] = kDeviceKey;
    }

    // Sections added to the registry by a derived fixture before SetUp.
    std::string extraRegistry_;

    platform::FakeClock clock_;
    FakeUsbSystem system_{clock_};
    rivlet2::CRivletCore core_{system_, clock_, kTestPrefixes};
    FakeDevice* device_ = nullptr;
};

inline std::vector<uint8_t> Pattern(size_t size, uint8_t first = 0)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

} // namespace rivlet2test
