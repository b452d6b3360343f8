#pragma once
// The print spooler's view of the system image. A local print queue is the key
// HKLM\SYSTEM\CurrentControlSet\Control\Print\Printers\<queue> with the string
// values "Port" and "Printer Driver"; its printer data lives in the subkey
// "PrinterDriverData" (other printer-data keys, such as "PnPData", are subkeys of
// the queue's key too).
//
// Queue names are looked up without case, like the key names they are; a name
// holding a '\' is never a queue (it would name a subkey of one).
//
// The local queues of a CUPS server that answers (platform/devices/CupsQueues.h) join the
// registry file's, which come first and win over a CUPS queue of the same name. A
// CUPS queue's "Printer Driver" is its make and model, its port follows from its
// device URI (platform/devices/DeviceUri.h):
//   - socket://HOST: the standard TCP/IP port "IP_HOST", whose "IPAddress" (a
//     dotted address) or "HostName" (a name) is HOST;
//   - usb://...: the USB port "USBnnn", nnn a number kept per device (the serial,
//     else make and model), whose "PnPData" "DeviceInstanceId" is the child node of
//     the kernel's printer with that serial, or without one the lowest-numbered
//     printer whose IEEE 1284 id names that make and model (platform/devices/Devices.h);
//   - anything else: the device URI itself as the port's name.
#include "platform/registry/RegValue.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct PrinterInfo {
    std::string name;   // stored spelling of the queue name
    std::string port;   // "Port", empty when missing
    std::string driver; // "Printer Driver", empty when missing
};

// A port of the standard TCP/IP port monitor.
struct StandardTcpIpPort {
    std::string ipAddress; // "IPAddress", empty when missing
    std::string hostName;  // "HostName", empty when missing
};

class Spooler {
public:
    // "SYSTEM\CurrentControlSet\Control\Print\Printers"
    static const char* PrintersKey();

    // Every local queue, in case-insensitive sorted order of the names.
    static std::vector<PrinterInfo> EnumLocalPrinters();
    // False when the queue is not installed.
    static bool GetPrinter(std::string_view queue, PrinterInfo& info);
    // A value under the queue's "PrinterDriverData" subkey.
    static bool GetPrinterData(std::string_view queue, std::string_view valueName, RegValue& out);
    // A value under the queue's subkey keyName (e.g. "PnPData").
    static bool GetPrinterDataEx(std::string_view queue, std::string_view keyName, std::string_view valueName,
                                 RegValue& out);

    // The standard TCP/IP port of that name (its key under "SYSTEM\CurrentControlSet
    // \Control\Print\Monitors\Standard TCP/IP Port\Ports", or a CUPS queue's).
    // False when there is none.
    static bool GetStandardTcpIpPort(std::string_view port, StandardTcpIpPort& info);

    // The CUPS queues that the server reports printing now whose device is the
    // kernel's USB printer of this device node.
    static std::vector<std::string> QueuesPrintingTo(std::string_view node);

    // For a CUPS queue on a usb:// device that no printer of the kernel answers:
    // the printer it names ("with serial S", or its make and model); else empty.
    static std::string MissingUsbPrinter(std::string_view queue);

    // The file that a queue's RAW jobs are appended to:
    // <spool folder>/<queue>.prn, where the bytes of the queue name other than
    // letters, digits, blank, '-', '_', '.', '(', ')' are written as %XX and a
    // leading '.' too. Empty when the name would not fit a file name.
    static std::string SpoolFilePath(std::string_view queue);
};

// One RAW print job: Start opens the queue's spool file and holds an exclusive
// lock on it until End (or destruction), so two jobs never interleave; Write
// appends. The job's bytes stay in the file whether or not End is called.
class SpoolJob {
public:
    SpoolJob() = default;
    ~SpoolJob();
    SpoolJob(const SpoolJob&) = delete;
    SpoolJob& operator=(const SpoolJob&) = delete;

    // False when the queue is not installed or its spool file cannot be opened
    // or locked within a few seconds.
    bool Start(std::string_view queue);
    // Appends size bytes; written gets the count actually appended. False when no
    // job is started or not every byte could be written.
    bool Write(const void* data, size_t size, size_t& written);
    // Ends the job (closes and unlocks the file). True when a job was open.
    bool End();
    bool IsStarted() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace platform
