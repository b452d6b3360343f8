#pragma once
// Print queue -> port name, and standard TCP/IP port -> printer address, from the
// spooler view (platform/devices/Spooler.h: the system image's queues and port-monitor
// keys, then the CUPS server's queues).
#include <string>

// The key under HKEY_LOCAL_MACHINE that holds one subkey per standard TCP/IP port.
inline constexpr const char* kStandardTcpIpPortsKey =
    "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports";

// The port name of queue `printer`. False when the queue is unknown or the name is
// longer than 259 characters (port unchanged then); an empty port name is returned
// as it is stored.
bool GetPortNameFromPrinterName(const std::string& printer, std::string& port);

// True when `port` has a key under the standard TCP/IP ports key (a key path of
// more than 259 characters counts as missing).
bool IsStandardTcpIpPort(const std::string& port);

// The port's "IPAddress"; when that is missing or empty, its "HostName" resolved
// to an IPv4 address, or the host name itself when it does not resolve. False when
// the port's key is missing or neither value gives a name.
bool GetIpAddressFromPortName(const std::string& port, std::string& address);
