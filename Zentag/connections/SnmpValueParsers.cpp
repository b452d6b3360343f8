/*
 * Parsers for raw SNMP reply bytes: a zero-terminated text, the firmware version text reformatted
 * as "Main V" major.minor, a walk over the id/length/value feature list that looks for the HTTPS
 * item, and a 32-bit mode word spelled out as binary digits. They share no state, and the byte
 * parsers never read past the size they are given.
 */
#include "connections/SnmpValueParsers.h"

#include <cstring>

#include "common/StringUtils.h"

namespace {

constexpr uint8_t kFeatureHttps = 0x0B;
constexpr uint8_t kFeatureEnd = 0xFF;

} // namespace

std::string SnmpText(const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr || size == 0) {
        return {};
    }
    const void* zero = std::memchr(bytes, 0, size);
    const size_t length = zero != nullptr ? static_cast<const uint8_t*>(zero) - bytes : size;
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

std::string FirmwareVersionFromText(const std::string& original)
{
    std::string text = original;
    // Example: a text ending in "V1234" inside quotes is cut to 1234; without a closing quote the
    // whole text is kept.
    const size_t quote = text.find("\"V");
    if (quote != std::string::npos && quote + 2 < text.size()) {
        const size_t close = text.find('"', quote + 2);
        if (close != std::string::npos) {
            text = text.substr(quote + 2, close - (quote + 2));
        }
    }
    const int32_t n = LeadingNumber(text);
    // N 1234 gives "Main V12.34"; N 5 gives "Main V0.05", the zero added below keeping two minor
    // digits.
    const int32_t minor = n % 100;
    std::string version = "Main V";
    version += std::to_string(n / 100);
    version += '.';
    if (minor < 10) {
        version += '0';
    }
    version += std::to_string(minor);
    return version;
}

bool FeatureListSupportsHttps(const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr) {
        return false;
    }
    size_t pos = 0;
    // Each item moves on by at least its two head bytes, so the walk ends.
    while (pos < size) {
        const uint8_t id = bytes[pos];
        if (id == kFeatureEnd) {
            return false;
        }
        // An id with no length byte after it ends the walk.
        if (pos + 2 > size) {
            return false;
        }
        const size_t length = bytes[pos + 1];
        const size_t valueStart = pos + 2;
        if (id == kFeatureHttps) {
            // An HTTPS item that is empty or runs past size counts as not supported.
            if (valueStart + length > size || length == 0) {
                return false;
            }
            // The value is 1 exactly when its last byte is 1 and every other is 0.
            for (size_t i = valueStart; i + 1 < valueStart + length; ++i) {
                if (bytes[i] != 0) {
                    return false;
                }
            }
            return bytes[valueStart + length - 1] == 1;
        }
        // Example: 01 01 07 0B 02 00 01 skips the first item to offset 3, then reads the HTTPS
        // item's value 00 01 as true.
        pos = valueStart + length;
    }
    return false;
}

std::string ModeFlagsText(uint32_t flags)
{
    std::string text(32, '0');
    for (int bit = 31; bit >= 0; --bit) {
        if ((flags >> bit) & 1u) {
            text[31 - bit] = '1';
        }
    }
    return text;
}
