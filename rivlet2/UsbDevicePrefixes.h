#pragma once
// The USB device ids the registry walk accepts: "Vid_" + the vendor id in four
// hexadecimal digits + "&Pid_" + the first hexadecimal digit of the product id,
// 14 characters, compared without case with the start of a device key's name.
// The maker's vendor with product ids 2xxx, a second printer maker's with 2xxx and
// a third's with 9xxx. The three vendor ids are a value of the system image,
// HKLM\SOFTWARE\Zentag\Usb "VendorIds" ("04f9, 1234, abcd": three ids of four
// hexadecimal digits separated by commas, in that order); without it, or when it
// does not hold three such ids, the build's (RIVLET2_USB_VENDOR_IDS in
// rivlet2/CMakeLists.txt).
#include <string>
#include <vector>

namespace rivlet2 {

constexpr size_t kDevicePrefixLength = 14;

inline constexpr const char* kVendorIdsKey = "SOFTWARE\\Zentag\\Usb";
inline constexpr const char* kVendorIdsValue = "VendorIds";

// The prefixes of the system image's vendor ids, else the build's, in list order.
std::vector<std::string> ConfiguredDevicePrefixes();

// "Vid_<vendor>&Pid_<firstDigit>"; empty when vendor is not four hexadecimal digits
// or firstDigit is not one.
std::string MakeDevicePrefix(const std::string& vendor, char firstDigit);

} // namespace rivlet2
