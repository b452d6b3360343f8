/*
 * Finds USB printers by walking the usbmisc class folder under the sysfs root. It keeps each lpN
 * entry whose number parses, resolves its device link to the interface folder, and reads the
 * vendor, product and serial from the USB device folder above it. ListUsbPrinters drives the walk
 * through NodeNumber and ReadPrinter, which rely on ReadAttribute and RealPath, and returns the
 * list sorted by node number. The key and path builders derive every name from vendorId, productId
 * and UsbInstanceKey, so a printer's names never depend on its node number. Ieee1284Field
 * separately parses the semicolon-separated id text.
 */
#include "platform/devices/UsbPrinters.h"

#include "platform/devices/DeviceKeys.h"
#include "platform/files/NamedMutex.h"
#include "platform/files/UniqueFd.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace platform {

namespace {

// A sysfs attribute holds at most a page; an IEEE 1284 id at most 1 KiB.
constexpr size_t kMaxAttribute = 4096;
// More nodes than any machine has printers: a hostile tree costs bounded work.
constexpr unsigned kMaxNodeNumber = 255;

// An unset variable and one set to nothing both give `fallback`.
std::string Root(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0' ? value : fallback;
}

// The attribute's text up to its first line end; false when it cannot be read.
bool ReadAttribute(const std::string& path, std::string& text)
{
    // O_NOFOLLOW makes the open fail when the attribute file itself is a symbolic link, and that
    // counts as unreadable.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.Valid()) return false;
    char buffer[kMaxAttribute];
    size_t filled = 0;
    // Reads until end of file or a full buffer, retrying on EINTR; bytes past kMaxAttribute are
    // dropped without an error.
    while (filled < sizeof buffer) {
        const ssize_t n = ::read(fd.Get(), buffer + filled, sizeof buffer - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        filled += static_cast<size_t>(n);
    }
    text.assign(buffer, filled);
    // Only the first line is kept, so the trailing newline sysfs adds is removed: "04f9\n" becomes
    // "04f9".
    const size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);
    return true;
}

// Exactly four characters, each a hex digit of either case; Lower is applied only after this check
// passes.
bool IsFourHexDigits(const std::string& text)
{
    return text.size() == 4 &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Printable ASCII without the separators of keys and device paths.
bool IsKeyName(const std::string& text)
{
    // Bytes outside 0x21..0x7e fail whether char is signed or not, as do the four separators; a
    // serial longer than 127 characters fails too, so UsbInstanceKey falls back to the folder
    // name.
    return !text.empty() && text.size() <= 127 && std::all_of(text.begin(), text.end(), [](char c) {
        return c > ' ' && c < 0x7f && c != '\\' && c != '/' && c != '#' && c != '&';
    });
}

// "lp12" -> 12; false for any other name.
bool NodeNumber(const char* name, unsigned& number)
{
    // name[2] is read only after "lp" matched, so a short name such as "l" stops at its
    // terminator.
    if (name[0] != 'l' || name[1] != 'p' || name[2] == '\0') return false;
    unsigned n = 0;
    for (const char* p = name + 2; *p != '\0'; ++p) {
        // A leading zero is refused when more digits follow: "lp0" gives 0 but "lp05" is rejected,
        // so each number has one spelling.
        if (*p < '0' || *p > '9' || (p == name + 3 && name[2] == '0')) return false;
        n = n * 10 + static_cast<unsigned>(*p - '0');
        // Checked after every digit, so n never exceeds 2559 before "lp256" or a long run of
        // digits is refused.
        if (n > kMaxNodeNumber) return false;
    }
    number = n;
    return true;
}

struct DirClose {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

std::string RealPath(const std::string& path)
{
    // With a null buffer realpath allocates the result with malloc, hence std::free; a path that
    // cannot be resolved gives an empty string, which the caller treats as failure.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

bool ReadPrinter(const std::string& classFolder, const std::string& devfs, const char* name, unsigned number,
                 UsbPrinter& printer)
{
    // lpN/device is the printer interface; its parent is the USB device.
    const std::string interface = RealPath(classFolder + "/" + name + "/device");
    if (interface.empty()) return false;
    // The resolved path is absolute, so a slash exists; one at position 0 would leave an empty
    // device folder and is refused. For "/sys/devices/a/1-1.4/1-1.4:1.0" the device is
    // "/sys/devices/a/1-1.4".
    const size_t slash = interface.rfind('/');
    if (slash == std::string::npos || slash == 0) return false;
    const std::string device = interface.substr(0, slash);

    // number and node are set before the id checks, so after a false return the printer is only
    // partly filled and must be discarded, as ListUsbPrinters does.
    printer.number = number;
    printer.node = devfs + "/usb/" + name;
    // Vendor and product ids are required; a missing or malformed one drops the printer.
    if (!ReadAttribute(device + "/idVendor", printer.vendorId) || !IsFourHexDigits(printer.vendorId)) return false;
    if (!ReadAttribute(device + "/idProduct", printer.productId) || !IsFourHexDigits(printer.productId)) return false;
    printer.vendorId = Lower(printer.vendorId);
    printer.productId = Lower(printer.productId);
    // Serial and IEEE 1284 id are optional: a failed read empties them instead of dropping the
    // printer.
    if (!ReadAttribute(device + "/serial", printer.serial)) printer.serial.clear();
    if (!ReadAttribute(interface + "/ieee1284_id", printer.ieee1284Id)) printer.ieee1284Id.clear();
    // device begins with '/', so rfind always finds a slash and the name is the last component,
    // such as "1-1.4".
    printer.deviceName = device.substr(device.rfind('/') + 1);
    return true;
}

std::string Trim(std::string_view text)
{
    // Only spaces are removed, not tabs or other blanks.
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && text[begin] == ' ') ++begin;
    while (end > begin && text[end - 1] == ' ') --end;
    return std::string(text.substr(begin, end - begin));
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::vector<UsbPrinter> ListUsbPrinters()
{
    std::vector<UsbPrinter> printers;
    // The roots are read from the environment on every call.
    const std::string classFolder = Root("ZENTAG_SYSFS", "/sys") + "/class/usbmisc";
    const std::string devfs = Root("ZENTAG_DEVFS", "/dev");
    std::unique_ptr<DIR, DirClose> dir(::opendir(classFolder.c_str()));
    // A missing or unreadable class folder gives an empty list, not an error.
    if (!dir) return printers;
    while (const dirent* entry = ::readdir(dir.get())) {
        unsigned number = 0;
        // Entries such as "." and ".." fail NodeNumber and are skipped.
        if (!NodeNumber(entry->d_name, number)) continue;
        UsbPrinter printer;
        if (ReadPrinter(classFolder, devfs, entry->d_name, number, printer)) printers.push_back(std::move(printer));
    }
    // readdir gives no order, so the list is sorted; distinct names parse to distinct numbers, so
    // there are no ties.
    std::sort(printers.begin(), printers.end(),
              [](const UsbPrinter& a, const UsbPrinter& b) { return a.number < b.number; });
    return printers;
}

// The ids are already lower case, so "04f9" and "2042" give "Vid_04f9&Pid_2042".
std::string UsbDeviceKey(const UsbPrinter& printer) { return "Vid_" + printer.vendorId + "&Pid_" + printer.productId; }

std::string UsbInstanceKey(const UsbPrinter& printer)
{
    // An empty serial, or one with a blank, a separator or a non-ASCII byte, is replaced by the
    // device folder name.
    return IsKeyName(printer.serial) ? printer.serial : printer.deviceName;
}

std::string UsbInstanceId(const UsbPrinter& printer)
{
    return "USB\\" + UsbDeviceKey(printer) + "\\" + UsbInstanceKey(printer);
}

std::string UsbParentIdPrefix(const UsbPrinter& printer)
{
    // The hash covers the whole instance id, so a change of vendor, product or instance key
    // changes its input; only its low 32 bits are printed, as eight lower-case hex digits, giving
    // twelve characters that fit the 16-byte buffer with the terminator.
    const uint64_t hash = Fnv1a64(UsbInstanceId(printer));
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "7&%08x&0", static_cast<unsigned>(hash & 0xffffffffu));
    return prefix;
}

std::string UsbDevicePath(const UsbPrinter& printer)
{
    // Vendor and product are lower case here, but the instance key is used as it stands, so a
    // serial with capitals keeps them.
    return "\\\\?\\usb#vid_" + printer.vendorId + "&pid_" + printer.productId + "#" + UsbInstanceKey(printer) + "#" +
           Lower(kUsbPrintInterfaceClass);
}

bool Ieee1284Field(std::string_view deviceId, std::initializer_list<std::string_view> names, std::string& value)
{
    while (!deviceId.empty()) {
        // find gives npos when no ';' remains, and min then makes the last field run to the end.
        const size_t end = std::min(deviceId.find(';'), deviceId.size());
        const std::string_view field = deviceId.substr(0, end);
        // Skipping end + 1 also drops the ';'; min keeps remove_prefix within the view for the
        // last field.
        deviceId.remove_prefix(std::min(end + 1, deviceId.size()));
        const size_t colon = field.find(':');
        // A field without ':', such as an empty one between two ';', is skipped.
        if (colon == std::string_view::npos) continue;
        const std::string key = Trim(field.substr(0, colon));
        // The first field in the text that matches any of the names wins: for "MDL:X1;MODEL:X2"
        // with names {"MODEL", "MDL"} the result is "X1".
        for (std::string_view name : names) {
            if (EqualNoCase(key, name)) {
                value = Trim(field.substr(colon + 1));
                return true;
            }
        }
    }
    // `value` is left untouched when nothing matches.
    return false;
}

} // namespace platform
