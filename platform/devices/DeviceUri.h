#pragma once
// What a CUPS queue's device URI says about the port the spooler view gives it:
//   socket://HOST or socket://HOST:9100 (a path or options may follow): a standard
//     TCP/IP port on HOST;
//   usb://MAKE/MODEL?serial=S (other options ignored; S may be missing): a USB port
//     on the kernel's printer with that serial, or of that make and model;
//   anything else (another TCP port, a host given as [v6], ipp, lpd, dnssd ...): a
//     port the program cannot reach.
// Percent-escapes of make, model and serial are decoded.
#include <string>
#include <string_view>

namespace platform {

enum class DeviceUriKind { StandardTcpIp, Usb, Unsupported };

struct DeviceUri {
    DeviceUriKind kind = DeviceUriKind::Unsupported;
    std::string host;   // StandardTcpIp
    std::string make;   // Usb
    std::string model;  // Usb
    std::string serial; // Usb; empty when the URI names none
};

DeviceUri ParseDeviceUri(std::string_view uri);

} // namespace platform
