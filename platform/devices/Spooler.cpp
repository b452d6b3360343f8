/*
 * Answers spooler queries by merging two queue sources: keys under the printers key in the
 * machine's registry file, and the CUPS queues the file does not name. CupsPrinters turns CUPS
 * queues into PrinterInfo entries and hands out USB port numbers derived from a hash of each
 * device's identity. Because one number can depend on every other queue, each lookup rebuilds the
 * full list. USB queues are matched to kernel printers by serial or by IEEE 1284 make and model,
 * which yields their device ids and the text for a missing device. SpoolJob appends RAW jobs to a
 * per-queue file under an exclusive flock held until End.
 */
#include "platform/devices/Spooler.h"

#include "platform/devices/CupsQueues.h"
#include "platform/devices/DeviceUri.h"
#include "platform/files/NamedMutex.h"
#include "platform/registry/Registry.h"
#include "platform/files/SharedFolder.h"
#include "platform/files/SystemImage.h"
#include "platform/devices/UsbPrinters.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <set>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// How long Start keeps retrying the spool file's lock before it gives up.
constexpr auto kJobLockWait = std::chrono::seconds(5);
// The limit on one file-name component; it includes the ".prn" suffix.
constexpr size_t kMaxFileNameLength = 255;

// A queue is one key below the printers key: its name is one part of a path.
bool IsQueueName(std::string_view queue)
{
    std::vector<std::string_view> parts;
    // Names that the path splitter rejects, or that split into several parts, are not queues.
    return !queue.empty() && queue.find('\\') == std::string_view::npos && SplitKeyPath(queue, parts) &&
           parts.size() == 1;
}

std::string QueueKey(std::string_view queue)
{
    std::string key = Spooler::PrintersKey();
    key.append("\\").append(queue);
    return key;
}

// The stored spelling of an installed queue's name.
bool FindQueue(const RegistryView& view, std::string_view queue, std::string& stored)
{
    if (!IsQueueName(queue)) return false;
    std::vector<std::string> names;
    if (view.EnumSubkeys(Spooler::PrintersKey(), names) != RegStatus::Ok) return false;
    // Folding both sides lets "laser" find a key stored as "Laser"; stored then gets the key's own
    // spelling.
    const std::string folded = FoldRegName(queue);
    for (const std::string& name : names) {
        if (FoldRegName(name) == folded) {
            stored = name;
            return true;
        }
    }
    return false;
}

PrinterInfo ReadPrinter(const RegistryView& view, const std::string& name)
{
    PrinterInfo info;
    info.name = name;
    const std::string key = QueueKey(name);
    // The results are ignored, so a queue is returned even when these values are missing.
    view.ReadString(key, "Port", info.port);
    view.ReadString(key, "Printer Driver", info.driver);
    return info;
}

constexpr const char* kStandardTcpIpPortsKey =
    "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports";
constexpr unsigned kUsbPortCount = 999; // USB001 ... USB999

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && FoldRegName(a) == FoldRegName(b);
}

// "USBnnn": its number.
bool UsbPortNumber(std::string_view port, unsigned& number)
{
    // Only upper-case "USB" followed by exactly three digits counts: "USB012" gives 12, while
    // "USB000" and "usb012" are rejected. A number is therefore always 1..999 and can index taken
    // directly.
    if (port.size() != 6 || port.substr(0, 3) != "USB") return false;
    number = 0;
    for (char c : port.substr(3)) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    return number > 0;
}

// What names a USB printer of a device URI for good.
std::string UsbIdentity(const DeviceUri& uri)
{
    // The "serial" and "model" tags keep the two kinds apart, and the newline keeps make "AB" with
    // model "C" distinct from make "A" with model "BC".
    if (!uri.serial.empty()) return "serial\n" + uri.serial;
    return "model\n" + FoldRegName(uri.make) + "\n" + FoldRegName(uri.model);
}

struct CupsPrinter {
    PrinterInfo info;
    DeviceUri uri;
};

// The CUPS queues that the registry file does not name, sorted like its queues,
// with their ports. A USB identity keeps its number whatever else is installed,
// unless two of them meet on one; the registry file's USB ports are never given out.
std::vector<CupsPrinter> CupsPrinters(const RegistryView& view, const std::vector<std::string>& fileQueues)
{
    std::vector<CupsPrinter> printers;
    for (const CupsQueue& queue : CupsQueuesOfProcess()) {
        // A CUPS queue is skipped when its name is not a valid queue name, when the registry file
        // has that name, or when an earlier CUPS queue had it, so the first one wins.
        if (!IsQueueName(queue.name)) continue;
        const bool inFile = std::any_of(fileQueues.begin(), fileQueues.end(),
                                        [&](const std::string& name) { return EqualNoCase(name, queue.name); });
        const bool twice = std::any_of(printers.begin(), printers.end(),
                                       [&](const CupsPrinter& p) { return EqualNoCase(p.info.name, queue.name); });
        if (inFile || twice) continue;
        CupsPrinter printer;
        printer.info.name = queue.name;
        printer.info.driver = queue.makeAndModel;
        printer.uri = ParseDeviceUri(queue.deviceUri);
        // The device URI itself is the port unless its kind gives another; USB ports are filled in
        // below.
        printer.info.port = queue.deviceUri;
        if (printer.uri.kind == DeviceUriKind::StandardTcpIp) printer.info.port = "IP_" + printer.uri.host;
        printers.push_back(std::move(printer));
    }
    std::sort(printers.begin(), printers.end(), [](const CupsPrinter& a, const CupsPrinter& b) {
        return FoldRegName(a.info.name) < FoldRegName(b.info.name);
    });

    // Index 0 is unused; slots 1..999 mark USB numbers already in use, starting with those of the
    // registry file's queues.
    std::vector<bool> taken(kUsbPortCount + 1, false);
    for (const std::string& name : fileQueues) {
        std::string port;
        unsigned number = 0;
        if (view.ReadString(QueueKey(name), "Port", port) && UsbPortNumber(port, number)) taken[number] = true;
    }
    // The set removes duplicate identities when several queues sit on one device, and it fixes the
    // order of assignment by identity string. On a collision, the smaller identity keeps the
    // hashed number, whatever the order of the queues.
    std::set<std::string> identities;
    for (const CupsPrinter& p : printers) {
        if (p.uri.kind == DeviceUriKind::Usb) identities.insert(UsbIdentity(p.uri));
    }
    std::vector<std::pair<std::string, std::string>> ports; // identity, port
    for (const std::string& identity : identities) {
        // Fnv1a64 of the identity modulo 999, plus one, gives 1..999. Probing steps upward and
        // wraps: a hash giving 41 tries USB042, then USB043; after 999 the next is 1.
        unsigned number = static_cast<unsigned>(Fnv1a64(identity) % kUsbPortCount) + 1;
        for (unsigned tries = 0; taken[number] && tries < kUsbPortCount; ++tries) number = number % kUsbPortCount + 1;
        // Once all 999 numbers are taken, no further identity gets a port, and its queues keep the
        // device URI as their port.
        if (taken[number]) break;
        taken[number] = true;
        char port[8];
        std::snprintf(port, sizeof port, "USB%03u", number);
        ports.emplace_back(identity, port);
    }
    for (CupsPrinter& p : printers) {
        if (p.uri.kind != DeviceUriKind::Usb) continue;
        for (const auto& [identity, port] : ports) {
            // Every queue on the same device shares one port.
            if (identity == UsbIdentity(p.uri)) p.info.port = port;
        }
    }
    return printers;
}

std::vector<std::string> FileQueues(const RegistryView& view)
{
    std::vector<std::string> names;
    // A failure to enumerate counts as no file queues, so the CUPS queues are still listed.
    if (view.EnumSubkeys(Spooler::PrintersKey(), names) != RegStatus::Ok) names.clear();
    return names;
}

bool FindCupsPrinter(const RegistryView& view, std::string_view queue, CupsPrinter& found)
{
    if (!IsQueueName(queue)) return false;
    // The whole list is built even for one queue, because a USB port number depends on all queues.
    for (CupsPrinter& p : CupsPrinters(view, FileQueues(view))) {
        if (EqualNoCase(p.info.name, queue)) {
            found = std::move(p);
            return true;
        }
    }
    return false;
}

// The kernel's printer a USB device URI names: by serial, or without one the
// lowest-numbered whose IEEE 1284 id names its make and model.
const UsbPrinter* FindUsbPrinter(const DeviceUri& uri, const std::vector<UsbPrinter>& printers)
{
    for (const UsbPrinter& p : printers) {
        if (!uri.serial.empty()) {
            // Serials compare exactly, with case; make and model compare without case.
            if (p.serial == uri.serial) return &p;
            continue;
        }
        std::string make;
        std::string model;
        if (Ieee1284Field(p.ieee1284Id, {"MFG", "MANUFACTURER"}, make) &&
            Ieee1284Field(p.ieee1284Id, {"MDL", "MODEL"}, model) && EqualNoCase(make, uri.make) &&
            EqualNoCase(model, uri.model))
            return &p;
    }
    return nullptr;
}

// The id of the printer device that the kernel's printer has for a queue on it.
bool UsbQueueInstanceId(const CupsPrinter& printer, std::string& id)
{
    const std::vector<UsbPrinter> kernel = ListUsbPrinters();
    const UsbPrinter* device = FindUsbPrinter(printer.uri, kernel);
    // A port that is not six characters long means no USBnnn was assigned, and the port is still
    // the device URI.
    if (device == nullptr || printer.info.port.size() != 6) return false;
    // Make and model are joined with no separator; backslashes are dropped so the model stays one
    // key part, and blanks become '_'. For example, make "Acme", model "Laser 1" and port USB042
    // give "USBPRINT\AcmeLaser_1\<prefix>&USB042", whose seven-character tail KernelChildParent
    // strips to find the parent.
    std::string model = printer.uri.make + printer.uri.model;
    model.erase(std::remove(model.begin(), model.end(), '\\'), model.end());
    std::replace(model.begin(), model.end(), ' ', '_');
    id = "USBPRINT\\" + model + "\\" + UsbParentIdPrefix(*device) + "&" + printer.info.port;
    return true;
}

bool IsPlainFileNameByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
           c == '_' || c == '.' || c == '(' || c == ')';
}

} // namespace

const char* Spooler::PrintersKey() { return "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers"; }

std::vector<PrinterInfo> Spooler::EnumLocalPrinters()
{
    RegistryView view(Hive::LocalMachine);
    const std::vector<std::string> names = FileQueues(view);
    std::vector<PrinterInfo> printers;
    printers.reserve(names.size());
    // The registry file's queues come first, in its enumeration order; the CUPS queues, sorted
    // among themselves, are appended after them rather than merged in.
    for (const std::string& name : names) printers.push_back(ReadPrinter(view, name));
    for (CupsPrinter& p : CupsPrinters(view, names)) printers.push_back(std::move(p.info));
    return printers;
}

bool Spooler::GetPrinter(std::string_view queue, PrinterInfo& info)
{
    RegistryView view(Hive::LocalMachine);
    std::string stored;
    // A registry queue of that name shadows any CUPS queue.
    if (FindQueue(view, queue, stored)) {
        info = ReadPrinter(view, stored);
        return true;
    }
    CupsPrinter printer;
    if (!FindCupsPrinter(view, queue, printer)) return false;
    info = std::move(printer.info);
    return true;
}

bool Spooler::GetPrinterData(std::string_view queue, std::string_view valueName, RegValue& out)
{
    return GetPrinterDataEx(queue, "PrinterDriverData", valueName, out);
}

bool Spooler::GetPrinterDataEx(std::string_view queue, std::string_view keyName, std::string_view valueName,
                               RegValue& out)
{
    if (!IsQueueName(queue) || keyName.empty()) return false;
    RegistryView view(Hive::LocalMachine);
    std::string stored;
    if (FindQueue(view, queue, stored)) {
        std::string key = QueueKey(stored);
        key.append("\\").append(keyName);
        return view.QueryValue(key, valueName, out) == RegStatus::Ok;
    }
    // A CUPS queue on a USB printer has the one value that leads to its device.
    CupsPrinter printer;
    std::string id;
    // The cheap name checks come first, so a request for any other value never queries CUPS; a USB
    // queue without a present device or an assigned port yields nothing.
    if (!EqualNoCase(keyName, "PnPData") || !EqualNoCase(valueName, "DeviceInstanceId") ||
        !FindCupsPrinter(view, queue, printer) || printer.uri.kind != DeviceUriKind::Usb ||
        !UsbQueueInstanceId(printer, id))
        return false;
    out = RegValue::String("DeviceInstanceId", id);
    return true;
}

std::string Spooler::MissingUsbPrinter(std::string_view queue)
{
    RegistryView view(Hive::LocalMachine);
    std::string stored;
    CupsPrinter printer;
    if (FindQueue(view, queue, stored) || !FindCupsPrinter(view, queue, printer) ||
        printer.uri.kind != DeviceUriKind::Usb || FindUsbPrinter(printer.uri, ListUsbPrinters()) != nullptr)
        return {};
    if (!printer.uri.serial.empty()) return "with serial " + printer.uri.serial;
    return printer.uri.make + " " + printer.uri.model;
}

bool Spooler::GetStandardTcpIpPort(std::string_view port, StandardTcpIpPort& info)
{
    if (port.empty()) return false;
    RegistryView view(Hive::LocalMachine);
    std::vector<std::string_view> parts;
    // A port must be a single key part without a backslash, so it can only name a direct subkey of
    // the ports key.
    if (!SplitKeyPath(port, parts) || parts.size() != 1 || port.find('\\') != std::string_view::npos) return false;
    const std::string key = std::string(kStandardTcpIpPortsKey) + "\\" + std::string(port);
    if (view.KeyExists(key)) {
        info = StandardTcpIpPort();
        view.ReadString(key, "IPAddress", info.ipAddress);
        view.ReadString(key, "HostName", info.hostName);
        return true;
    }
    // A CUPS queue's TCP/IP port is always "IP_HOST": no other name asks the server,
    // which may take its second to say nothing.
    if (!EqualNoCase(port.substr(0, 3), "IP_")) return false;
    // The first CUPS queue in sorted order whose port matches without case answers.
    for (const CupsPrinter& p : CupsPrinters(view, FileQueues(view))) {
        if (p.uri.kind != DeviceUriKind::StandardTcpIp || !EqualNoCase(p.info.port, port)) continue;
        info = StandardTcpIpPort();
        struct in_addr address {};
        if (inet_pton(AF_INET, p.uri.host.c_str(), &address) == 1) {
            info.ipAddress = p.uri.host;
        } else {
            info.hostName = p.uri.host;
        }
        return true;
    }
    return false;
}

std::vector<std::string> Spooler::QueuesPrintingTo(std::string_view node)
{
    std::vector<std::string> names;
    std::vector<CupsQueue> queues;
    if (!FetchCupsQueues(queues)) return names;
    // The kernel's printers are listed once and matched against every printing USB queue; the node
    // is compared exactly.
    const std::vector<UsbPrinter> kernel = ListUsbPrinters();
    for (const CupsQueue& queue : queues) {
        if (!queue.printing) continue;
        const DeviceUri uri = ParseDeviceUri(queue.deviceUri);
        if (uri.kind != DeviceUriKind::Usb) continue;
        const UsbPrinter* device = FindUsbPrinter(uri, kernel);
        if (device != nullptr && device->node == node) names.push_back(queue.name);
    }
    return names;
}

std::string Spooler::SpoolFilePath(std::string_view queue)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string name;
    for (size_t i = 0; i < queue.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(queue[i]);
        // '%' is not a plain byte, so it is escaped too and two distinct names never share a file.
        // A leading '.' is escaped so the file name never starts with a dot: "a/b" gives
        // "a%2Fb.prn" and ".x" gives "%2Ex.prn".
        if (IsPlainFileNameByte(c) && !(i == 0 && c == '.')) {
            name.push_back(static_cast<char>(c));
        } else {
            name.push_back('%');
            name.push_back(digits[c >> 4]);
            name.push_back(digits[c & 0x0f]);
        }
    }
    if (name.empty()) return {};
    name.append(".prn");
    // Escaping can triple a name's length, so the limit is checked after the suffix is added.
    if (name.size() > kMaxFileNameLength) return {};
    return SystemImage::SpoolFolder() + "/" + name;
}

SpoolJob::~SpoolJob() { End(); }

bool SpoolJob::Start(std::string_view queue)
{
    // Any earlier job is closed, and so unlocked, before a new one starts.
    End();
    std::string stored;
    // Only registry-file queues can take jobs, and using the stored spelling makes every case
    // variant of a name share one spool file.
    if (!FindQueue(RegistryView(Hive::LocalMachine), queue, stored)) return false;
    const std::string path = Spooler::SpoolFilePath(stored);
    if (path.empty()) return false;
    const UniqueFd folder = SystemImage::OpenSpoolFolder();
    if (!folder.Valid()) return false;
    // The file is opened by its base name relative to the spool folder's descriptor; O_APPEND
    // makes every write land at the end.
    UniqueFd file = OpenSharedFile(folder.Get(), SystemImage::SpoolFolder(), path.substr(path.rfind('/') + 1),
                                   O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (!file.Valid()) return false;
    // The descriptor is released from UniqueFd so that fd_ owns it, and every failure path below
    // must close it itself.
    const int fd = file.Release();
    const auto deadline = std::chrono::steady_clock::now() + kJobLockWait;
    // The lock is polled every 5 ms, retrying after EINTR, until the deadline; any other error
    // fails at once.
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            close(fd);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    fd_ = fd;
    return true;
}

bool SpoolJob::Write(const void* data, size_t size, size_t& written)
{
    written = 0;
    if (fd_ < 0 || (data == nullptr && size != 0)) return false;
    const char* bytes = static_cast<const char*>(data);
    while (written < size) {
        // write may take fewer bytes than asked, so the loop resumes after each partial write;
        // written holds what reached the file even when the method returns false.
        ssize_t n = write(fd_, bytes + written, size - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write that takes zero bytes while some remain counts as failure instead of being
        // retried.
        if (n == 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

bool SpoolJob::End()
{
    if (fd_ < 0) return false;
    // Closing the only descriptor also releases its flock.
    close(fd_);
    fd_ = -1;
    return true;
}

} // namespace platform
