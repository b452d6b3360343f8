#include "common/ShellUtils.h"

// A queue's window shows its state, never its jobs' data. A CUPS queue's state is
// the page of CUPS's own web interface on this machine; a queue of the registry
// file has no such page, and nothing is opened for it: its spool file lies in a
// folder that every user writes into, so handing that file to the desktop's opener
// would open whatever another user put at its name.
// Texts that would not fit the original command buffer (519 characters) open
// nothing rather than something cut short.
#include <cstdio>

#include "common/StringUtils.h"
#include "platform/devices/CupsQueues.h"
#include "platform/process/Diagnostic.h"
#include "platform/registry/Registry.h"
#include "platform/process/Spawn.h"
#include "platform/devices/Spooler.h"

namespace {

constexpr size_t kMaxCommand = 519;

// A queue that only CUPS holds: the registry file's queues win over CUPS's.
bool IsCupsQueueOnly(const std::string& printer)
{
    if (printer.find('\\') != std::string::npos) return false;
    const platform::RegistryView machine(platform::Hive::LocalMachine);
    if (machine.KeyExists(std::string(platform::Spooler::PrintersKey()) + "\\" + printer)) return false;
    for (const platform::CupsQueue& queue : platform::CupsQueuesOfProcess()) {
        if (EqualsNoCase(queue.name, printer)) return true;
    }
    return false;
}

// Every byte but the unreserved ones as %XX, so the name stays one path segment.
std::string PathSegment(const std::string& text)
{
    std::string out;
    for (const unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

} // namespace

void OpenPrinterQueueWindow(const std::string& printer)
{
    if (printer.empty() || printer.size() > kMaxCommand) return;
    if (!IsCupsQueueOnly(printer)) {
        platform::ReportCause("print queue \"" + printer + "\"", "no window shows its state here; nothing opened");
        return;
    }
    const std::string url = "http://localhost:631/printers/" + PathSegment(printer);
    if (url.size() > kMaxCommand) return;
    platform::SpawnDetached({"xdg-open", url});
}

void OpenPrinterWebPage(const std::string& host)
{
    std::string url = "http://" + host;
    if (host.empty() || url.size() > kMaxCommand) return;
    platform::SpawnDetached({"xdg-open", url});
}
