/*
 * Builds the USB device-name prefixes the registry walk accepts. ConfiguredDevicePrefixes starts
 * from the build's three vendor ids and replaces them with the three read from the local machine's
 * registry value when that text parses. It then turns each id into a prefix with MakeDevicePrefix,
 * which also serves as the check on every parsed id.
 */
#include "rivlet2/UsbDevicePrefixes.h"

#include "platform/registry/Registry.h"

#include <cctype>

#ifndef RIVLET2_VID_MAKER
#error "RIVLET2_VID_MAKER is set by rivlet2/CMakeLists.txt"
#endif

namespace rivlet2 {

namespace {

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

std::string TrimBlanks(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t");
    // An empty or all-blank field trims to an empty id, which MakeDevicePrefix then refuses.
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Three vendor ids of four hexadecimal digits, separated by commas.
bool ParseVendorIds(const std::string& text, std::vector<std::string>& ids)
{
    std::vector<std::string> parsed;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // The last field has no comma after it, so npos as the length takes the rest of the text.
        const std::string id = TrimBlanks(text.substr(start, comma == std::string::npos ? comma : comma - start));
        if (MakeDevicePrefix(id, '0').empty()) return false;
        parsed.push_back(id);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (parsed.size() != 3) return false;
    ids = std::move(parsed);
    return true;
}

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
    std::vector<std::string> vendors = {RIVLET2_VID_MAKER, RIVLET2_VID_SECOND, RIVLET2_VID_THIRD};
    std::string setting;
    if (platform::Registry::ReadString(platform::Hive::LocalMachine, kVendorIdsKey, kVendorIdsValue, setting)) {
        // A refused setting leaves vendors untouched, because ParseVendorIds assigns only after
        // exactly three ids have passed.
        ParseVendorIds(setting, vendors);
    }
    std::vector<std::string> prefixes;
    for (const std::string& p :
         {MakeDevicePrefix(vendors[0], '2'), MakeDevicePrefix(vendors[1], '2'), MakeDevicePrefix(vendors[2], '9')}) {
        if (!p.empty()) prefixes.push_back(p);
    }
    return prefixes;
}

} // namespace rivlet2
