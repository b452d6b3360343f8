#pragma once
// The names the device tree is kept under (platform/devices/Devices.h) and the
// interface class of USB printers, apart from the tree: the kernel's printers
// (platform/devices/UsbPrinters.h) make their device paths from the class, and the
// tree is made from those printers.
namespace platform {

// GUID_DEVINTERFACE_USBPRINT, the interface class of USB printers.
inline constexpr const char* kUsbPrintInterfaceClass = "{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}";

// "SYSTEM\CurrentControlSet\Enum", "...\Control\DeviceClasses", "SOFTWARE\Zentag\Devices"
inline constexpr const char* kDeviceEnumKey = "SYSTEM\\CurrentControlSet\\Enum";
inline constexpr const char* kDeviceClassesKey = "SYSTEM\\CurrentControlSet\\Control\\DeviceClasses";
inline constexpr const char* kDeviceEndpointsKey = "SOFTWARE\\Zentag\\Devices";

} // namespace platform
