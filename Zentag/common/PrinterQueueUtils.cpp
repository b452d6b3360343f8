#include "common/PrinterQueueUtils.h"

#include "common/NetworkUtils.h"
#include "platform/Registry.h"
#include "platform/Spooler.h"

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
    if (key.size() > kMaxText) return false;
    return platform::Registry::KeyExists(platform::Hive::LocalMachine, key);
}

bool GetIpAddressFromPortName(const std::string& port, std::string& address)
{
    if (port.empty()) return false;
    std::string key = PortKey(port);
    if (key.size() > kMaxText) return false;
    platform::RegistryView view(platform::Hive::LocalMachine);
    if (!view.KeyExists(key)) return false;

    std::string text;
    if (view.ReadString(key, "IPAddress", text) && !text.empty() && text.size() <= kMaxText) {
        address = text;
        return true;
    }
    std::string host;
    // No address and no host name is no address found, not an empty success.
    if (!view.ReadString(key, "HostName", host) || host.empty() || host.size() > kMaxText) return false;
    std::string resolved;
    address = ResolveHostName(host, resolved) ? resolved : host;
    return true;
}
