#pragma once
// The kernel's USB printers: each <sysfs>/class/usbmisc/lpN whose interface is a
// printer interface of a USB device, with the device's ids and serial, the
// interface's IEEE 1284 id, and the device node <devfs>/usb/lpN. The roots are
// ZENTAG_SYSFS (default /sys) and ZENTAG_DEVFS (default /dev), read on every call,
// so tests can lay out a tree of their own.
//
// Node numbers follow plug order; what names a printer for good is its vendor,
// product and serial. The names the Windows device tree would give it (device key,
// instance, parent prefix, device path) are made here from those alone.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct UsbPrinter {
    unsigned number = 0;    // N of lpN
    std::string node;       // <devfs>/usb/lpN
    std::string vendorId;   // idVendor, four hexadecimal digits (lower case)
    std::string productId;  // idProduct, likewise
    std::string serial;     // "serial"; empty when the device has none
    std::string ieee1284Id; // the interface's "ieee1284_id"; may be empty
    std::string deviceName; // the USB device's folder name ("1-1.4")
};

// The printers in the order of their node numbers. A printer whose ids cannot be
// read is left out.
std::vector<UsbPrinter> ListUsbPrinters();

// "Vid_04f9&Pid_2042": the printer's key under SYSTEM\CurrentControlSet\Enum\USB.
std::string UsbDeviceKey(const UsbPrinter& printer);
// The instance key below it: the serial, or the device's folder name when the
// serial is missing or cannot be a key name.
std::string UsbInstanceKey(const UsbPrinter& printer);
// "USB\Vid_04f9&Pid_2042\<instance>": the device node's instance id.
std::string UsbInstanceId(const UsbPrinter& printer);
// "7&xxxxxxxx&0", the same for the same vendor, product and instance.
std::string UsbParentIdPrefix(const UsbPrinter& printer);
// "\\?\usb#vid_04f9&pid_2042#<instance>#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}".
std::string UsbDevicePath(const UsbPrinter& printer);

// A field of an IEEE 1284 device id ("MFG:Tarvell;MDL:HX-5170K;"), by any of its
// names (compared without case); the value without surrounding blanks. False when
// no such field is there.
bool Ieee1284Field(std::string_view deviceId, std::initializer_list<std::string_view> names, std::string& value);

} // namespace platform
