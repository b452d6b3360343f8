/*
 * Looks up a print queue's port through the spooler and, for a standard TCP/IP port, the printer's
 * address, preferring the stored IP address over the host name. Every text is capped at kMaxText
 * characters, and output parameters are written only on success.
 */
#include "common/PrinterQueueUtils.h"

#include "common/NetworkUtils.h"
#include "platform/devices/Spooler.h"

namespace {

constexpr size_t kMaxText = 259; // what a 260-character buffer holds

std::string PortKey(const std::string& port) { return std::string(kStandardTcpIpPortsKey) + "\\" + port; }

} // namespace

bool GetPortNameFromPrinterName(const std::string& printer, std::string& port)
{
    if (printer.empty()) return false;
    platform::PrinterInfo info;
    if (!platform::Spooler::GetPrinter(printer, info)) return false;
    if (info.port.size() > kMaxText) return false;
    port = info.port;
    return true;
}

bool IsStandardTcpIpPort(const std::string& port)
{
    if (port.empty()) return false;
    std::string key = PortKey(port);
    // Only the key path's length is checked here; the spooler lookup itself takes the bare port
    // name.
    if (key.size() > kMaxText) return false;
    platform::StandardTcpIpPort info;
    return platform::Spooler::GetStandardTcpIpPort(port, info);
}

bool GetIpAddressFromPortName(const std::string& port, std::string& address)
{
    if (port.empty()) return false;
    std::string key = PortKey(port);
    if (key.size() > kMaxText) return false;
    platform::StandardTcpIpPort info;
    if (!platform::Spooler::GetStandardTcpIpPort(port, info)) return false;

    if (!info.ipAddress.empty() && info.ipAddress.size() <= kMaxText) {
        address = info.ipAddress;
        return true;
    }
    const std::string& host = info.hostName;
    // No address and no host name is no address found, not an empty success.
    if (host.empty() || host.size() > kMaxText) return false;
    std::string resolved;
    // A host name that does not resolve is still returned as the address, with true.
    address = ResolveHostName(host, resolved) ? resolved : host;
    return true;
}
