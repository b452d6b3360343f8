#include "common/ShellUtils.h"

// There is no print-queue window here: the queue's jobs are the RAW data in its
// spool file, so "showing the queue" opens that file with the desktop's opener.
// Texts that would not fit the original command buffer (519 characters) open
// nothing rather than something cut short.
#include "platform/Spawn.h"
#include "platform/Spooler.h"

namespace {

constexpr size_t kMaxCommand = 519;

} // namespace

void OpenPrinterQueueWindow(const std::string& printer)
{
    if (printer.empty() || printer.size() > kMaxCommand) return;
    std::string spoolFile = platform::Spooler::SpoolFilePath(printer);
    if (spoolFile.empty()) return;
    platform::SpawnDetached({"xdg-open", spoolFile});
}

void OpenPrinterWebPage(const std::string& host)
{
    std::string url = "http://" + host;
    if (host.empty() || url.size() > kMaxCommand) return;
    platform::SpawnDetached({"xdg-open", url});
}
