/*
 * Chooses and builds the status object for a print queue. ForQueue resolves the queue's port once,
 * and Make picks the maker that matches the port's channel. When that gives null, or a maker runs
 * out of memory, ForQueue falls back to the unavailable object. The makers come in as a table of
 * functions: DefaultMakers builds the real SNMP, USB and unsupported objects, and a caller can
 * hand in others. A maker left empty counts as no object for its channel.
 */
#include "connections/CStatus_printer.h"

#include <new>

#include "connections/CStatus_snmp.h"
#include "connections/CStatus_unsupported.h"
#include "connections/CStatus_usb.h"
#include "connections/QueuePortChannel.h"
#include "common/DebugLog.h"
#include "platform/process/Diagnostic.h"

namespace {

// The object that serves the port: null when the port is served by none of them.
std::unique_ptr<IStatus> Make(const std::string& queue, const QueuePort& port,
                              const CStatus_printer::StatusMakers& makers)
{
    // Network ports are reached by their address and USB ports by the queue's name. An empty maker
    // yields null, which ForPort logs as a failed init.
    switch (port.channel) {
    case QueueChannel::Network:
        return makers.snmp ? makers.snmp(port.address) : nullptr;
    case QueueChannel::Usb:
        return makers.usb ? makers.usb(queue) : nullptr;
    case QueueChannel::Unsupported:
        WriteDebugLog("*ERR - Unsupported port %s.", port.portName.c_str());
        // A CUPS queue's port is its device URI when it is neither kind.
        if (port.portName.find("://") != std::string::npos) {
            platform::ReportCause("print queue " + queue, "the program cannot reach its device URI " + port.portName +
                                                              " (only socket://HOST:9100 and usb:// devices)");
        }
        return makers.unsupported ? makers.unsupported() : nullptr;
    case QueueChannel::NoPort:
        break;
    }
    return nullptr;
}

// The object for the queue's port, or null (logged) when there is none.
std::unique_ptr<IStatus> ForPort(const std::string& queue, const CStatus_printer::StatusMakers& makers)
{
    const QueuePort port = ResolveQueuePort(queue);
    // A queue without a port is logged here and never reaches Make, whose NoPort case would only
    // return null.
    if (port.channel == QueueChannel::NoPort) {
        WriteDebugLog("Cannot get printer port for %s.", queue.c_str());
        return nullptr;
    }
    std::unique_ptr<IStatus> made;
    // A bad_alloc thrown by a maker becomes null, so it reaches the same log line as a maker that
    // gives nothing, and then ForQueue's fallback.
    try {
        made = Make(queue, port, makers);
    } catch (const std::bad_alloc&) {
        made.reset();
    }
    if (!made) WriteDebugLog("*ERR - Failed to init class for port %s.", port.portName.c_str());
    return made;
}

} // namespace

CStatus_printer::StatusMakers CStatus_printer::DefaultMakers()
{
    StatusMakers makers;
    makers.snmp = [](const std::string& address) -> std::unique_ptr<IStatus> {
        return std::make_unique<CStatus_snmp>(address);
    };
    makers.usb = [](const std::string& queue) -> std::unique_ptr<IStatus> {
        return std::make_unique<CStatus_usb>(queue);
    };
    makers.unsupported = []() -> std::unique_ptr<IStatus> { return std::make_unique<CStatus_unsupported>(); };
    return makers;
}

std::unique_ptr<IStatus> CStatus_printer::ForQueue(const std::string& queue)
{
    return ForQueue(queue, DefaultMakers());
}

std::unique_ptr<IStatus> CStatus_printer::ForQueue(const std::string& queue, const StatusMakers& makers)
{
    // The try also covers making the unavailable object. Null comes back only when that too runs
    // out of memory.
    try {
        if (std::unique_ptr<IStatus> chosen = ForPort(queue, makers)) return chosen;
        return std::make_unique<CStatus_unavailable>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
