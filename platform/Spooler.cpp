/*
 * Maps print queue names onto registry keys under the printers key and onto spool files, one per
 * queue, and appends job bytes to those files while holding an exclusive advisory lock. Lookups go
 * through FindQueue, which compares the caller's name with each installed subkey through
 * FoldRegName and yields the stored spelling. ReadPrinter and SpoolFilePath are fed that stored
 * spelling, not the caller's. A SpoolJob keeps one open, locked descriptor in fd_ from a
 * successful Start until End or destruction. Write needs that descriptor, and Start first ends any
 * job already open.
 */
#include "platform/Spooler.h"

#include "platform/Registry.h"
#include "platform/SharedFolder.h"
#include "platform/SystemImage.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// Start gives up on the lock after this long, polling every 5 ms.
constexpr auto kJobLockWait = std::chrono::seconds(5);
// Limit on the spool file's name including its ".prn" ending; a longer name yields no path.
constexpr size_t kMaxFileNameLength = 255;

// A queue is one key below the printers key: its name is one part of a path.
bool IsQueueName(std::string_view queue)
{
    // Together, the backslash test and the single-part split reject empty names, nested paths and
    // anything SplitKeyPath refuses.
    std::vector<std::string_view> parts;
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
    // An invalid name fails before the registry is read. When several subkeys match, the first one
    // in enumeration order wins.
    if (!IsQueueName(queue)) return false;
    std::vector<std::string> names;
    if (view.EnumSubkeys(Spooler::PrintersKey(), names) != RegStatus::Ok) return false;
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
    // The results of these reads are not checked, so a printer is returned even when Port or
    // Printer Driver cannot be read.
    view.ReadString(key, "Port", info.port);
    view.ReadString(key, "Printer Driver", info.driver);
    return info;
}

bool IsPlainFileNameByte(unsigned char c)
{
    // These bytes are kept as they are in spool file names; every other byte is written as %XX.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
           c == '_' || c == '.' || c == '(' || c == ')';
}

} // namespace

const char* Spooler::PrintersKey() { return "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers"; }

std::vector<PrinterInfo> Spooler::EnumLocalPrinters()
{
    RegistryView view(Hive::LocalMachine);
    std::vector<std::string> names;
    std::vector<PrinterInfo> printers;
    // An unreadable printers key gives an empty list rather than an error.
    if (view.EnumSubkeys(PrintersKey(), names) != RegStatus::Ok) return printers;
    for (const std::string& name : names) printers.push_back(ReadPrinter(view, name));
    return printers;
}

bool Spooler::GetPrinter(std::string_view queue, PrinterInfo& info)
{
    RegistryView view(Hive::LocalMachine);
    std::string stored;
    if (!FindQueue(view, queue, stored)) return false;
    info = ReadPrinter(view, stored);
    return true;
}

bool Spooler::GetPrinterData(std::string_view queue, std::string_view valueName, RegValue& out)
{
    return GetPrinterDataEx(queue, "PrinterDriverData", valueName, out);
}

bool Spooler::GetPrinterDataEx(std::string_view queue, std::string_view keyName, std::string_view valueName,
                               RegValue& out)
{
    // Unlike GetPrinter, this uses the queue name as given, without looking up its stored
    // spelling.
    if (!IsQueueName(queue) || keyName.empty()) return false;
    std::string key = QueueKey(queue);
    key.append("\\").append(keyName);
    return Registry::QueryValue(Hive::LocalMachine, key, valueName, out) == RegStatus::Ok;
}

std::string Spooler::SpoolFilePath(std::string_view queue)
{
    // Example: queue "My/Q" becomes "My%2FQ.prn". A leading '.' becomes "%2E", so no name starts
    // with a dot.
    static const char digits[] = "0123456789ABCDEF";
    std::string name;
    for (size_t i = 0; i < queue.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(queue[i]);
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
    // The length is checked after escaping, because each escaped byte takes three characters.
    if (name.size() > kMaxFileNameLength) return {};
    return SystemImage::SpoolFolder() + "/" + name;
}

SpoolJob::~SpoolJob() { End(); }

bool SpoolJob::Start(std::string_view queue)
{
    // Because the previous job is closed first, a failed Start leaves the object with no job.
    End();
    std::string stored;
    // Using the stored spelling makes every spelling of one queue share one spool file.
    if (!FindQueue(RegistryView(Hive::LocalMachine), queue, stored)) return false;
    const std::string path = Spooler::SpoolFilePath(stored);
    if (path.empty()) return false;
    const UniqueFd folder = SystemImage::OpenSpoolFolder();
    if (!folder.Valid()) return false;
    // Only the last part of the path is passed, together with the folder's descriptor. O_APPEND
    // makes each write land at the current end of the file.
    UniqueFd file = OpenSharedFile(folder.Get(), SystemImage::SpoolFolder(), path.substr(path.rfind('/') + 1),
                                   O_WRONLY | O_APPEND | O_CREAT, 0644, false);
    if (!file.Valid()) return false;
    // From here the raw descriptor is owned by hand, so each failure path below closes it.
    const int fd = file.Release();
    const auto deadline = std::chrono::steady_clock::now() + kJobLockWait;
    // Non-blocking attempts with a deadline, so a holder that never lets go costs at most
    // kJobLockWait.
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
    // Null data is accepted only with size zero, which writes nothing and succeeds.
    if (fd_ < 0 || (data == nullptr && size != 0)) return false;
    const char* bytes = static_cast<const char*>(data);
    while (written < size) {
        // write may take fewer bytes than asked, so the loop continues from the offset. `written`
        // reports the progress even when a call fails.
        ssize_t n = write(fd_, bytes + written, size - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A zero-byte result counts as failure, so the loop cannot spin forever.
        if (n == 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

bool SpoolJob::End()
{
    // A second call, or a call without a Start, returns false. Closing the descriptor also
    // releases the flock.
    if (fd_ < 0) return false;
    close(fd_);
    fd_ = -1;
    return true;
}

} // namespace platform
