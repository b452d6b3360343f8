#include "rivlet2/UsbDevicePrefixes.h"

#include <cctype>

#ifndef RIVLET2_VID_MAKER
#error "RIVLET2_VID_MAKER is set by rivlet2/CMakeLists.txt"
#endif

namespace rivlet2 {

namespace {

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

} // namespace

std::string MakeDevicePrefix(const std::string& vendor, char firstDigit)
{
    if (vendor.size() != 4 || !IsHex(firstDigit)) return {};
    for (char c : vendor) {
        if (!IsHex(c)) return {};
    }
    return "Vid_" + vendor + "&Pid_" + firstDigit;
}

std::vector<std::string> ConfiguredDevicePrefixes()
{
    std::vector<std::string> prefixes;
    for (const std::string& p : {MakeDevicePrefix(RIVLET2_VID_MAKER, '2'), MakeDevicePrefix(RIVLET2_VID_SECOND, '2'),
                                 MakeDevicePrefix(RIVLET2_VID_THIRD, '9')}) {
        if (!p.empty()) prefixes.push_back(p);
    }
    return prefixes;
}

} // namespace rivlet2
