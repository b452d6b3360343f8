/*
 * Decides which dispatch rows must hold a per-printer turn, reduces the target to one printer
 * address, and takes the named mutex for that address. AddressOf supplies the address that Take
 * locks on. Take first tries without waiting, so the waiting line is printed only when another run
 * holds the turn, then waits up to kMaxWaitMs. mutex_ keeps the opened mutex for as long as the
 * PrinterTurn lives.
 */
#include "cli/PrinterTurn.h"

#include "common/DebugLog.h"
#include "common/NetworkUtils.h"
#include "connections/QueuePortChannel.h"
#include "platform/process/Clock.h"
#include "platform/process/Diagnostic.h"

namespace {

// The mutex name is this prefix followed by the resolved address, so each printer address gets a
// mutex of its own.
constexpr const char* kTurnPrefix = "Global\\ZentagPrinterTurn_";

} // namespace

bool PrinterTurn::Needed(DispatchRow row)
{
    switch (row) {
    case DispatchRow::SendTqz:
    case DispatchRow::SendTq3:
    case DispatchRow::SendRpk:
    case DispatchRow::SendCsv:
    case DispatchRow::SendMultipleFiles:
    case DispatchRow::SaveRpk:
        return true;
    default:
        return false;
    }
}

std::string PrinterTurn::AddressOf(const CommandArgs& args)
{
    std::string address = args.ip;
    // A typed IP address wins; a queue is used only when there is none, and only a network queue
    // gives an address.
    if (address.empty() && !args.printer.empty()) {
        const QueuePort port = ResolveQueuePort(args.printer);
        if (port.channel == QueueChannel::Network) address = port.address;
    }
    if (address.empty()) return {};
    // One printer named by its host name and by its address takes one turn.
    std::string resolved;
    // If resolving fails, the address as typed names the turn.
    return ResolveHostName(address, resolved) ? resolved : address;
}

bool PrinterTurn::Take(const std::string& address)
{
    mutex_ = platform::NamedMutex::Open(kTurnPrefix + address);
    if (!mutex_) {
        // Open has said why on standard error.
        WriteDebugLog("*ERR - Failed to open the printer's turn lock (%s).", address.c_str());
        return false;
    }
    // A zero wait only probes, so a run nobody is ahead of prints no waiting line.
    platform::MutexWaitResult waited = mutex_->Wait(0);
    if (waited == platform::MutexWaitResult::TimedOut) {
        platform::ReportCause("waiting for the printer at " + address, "another run is using it");
        waited = mutex_->Wait(kMaxWaitMs);
    }
    switch (waited) {
    case platform::MutexWaitResult::Acquired:
    // An abandoned mutex counts as taken: the run that held it ended without releasing it.
    case platform::MutexWaitResult::Abandoned:
        return true;
    case platform::MutexWaitResult::TimedOut:
        WriteDebugLog("*ERR - Another run kept the printer busy (%s).", address.c_str());
        platform::ReportCause("the printer at " + address,
                              "another run kept it busy for " + platform::WaitedText(kMaxWaitMs));
        mutex_.reset();
        return false;
    case platform::MutexWaitResult::Failed:
        break;
    }
    // Only Failed reaches here, while mutex_ is still open for its lock file path.
    WriteDebugLog("*ERR - Failed to lock the printer's turn lock (%s).", address.c_str());
    platform::ReportCause(mutex_->LockFilePath(), "the printer's turn lock cannot be locked");
    mutex_.reset();
    return false;
}
