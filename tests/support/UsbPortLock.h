#pragma once
// The named mutex of the USB port lock of a device, as another process takes it:
// "Global\<the device's identity> OpenPort", the identity being what the device path
// of the system image reaches (platform/devices/DeviceIdentity.h). Read with the test's
// system image in the environment.
#include <string>

#include "platform/devices/DeviceIdentity.h"

namespace testsupport {

inline std::string UsbPortMutexName(const std::string& devicePath)
{
    return "Global\\" + platform::DeviceIdentity(devicePath) + " OpenPort";
}

// The device path of the queues of the tests' registry files (vendor 0000, serial
// 000000009).
inline constexpr const char* kTestUsbDevicePath =
    "\\\\?\\usb#vid_0000&pid_2000#000000009#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

} // namespace testsupport
