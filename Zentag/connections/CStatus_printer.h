#pragma once
// The status object of a print-queue target. The queue only names the printer: its
// port is looked up once (ResolveQueuePort, which also chooses the firmware port's
// channel) and the status object that reaches the printer behind it is made once:
// SNMP for a standard TCP/IP port, USB for a "USB..." port, the unsupported object
// for any other port, and the unavailable object for a queue without a port or
// whose object could not be made. The run holds the chosen object itself, so the
// operations ask it directly; there is no layer between them to forward through.
#include <functional>
#include <memory>
#include <string>

#include "connections/IStatus.h"

class CStatus_printer {
public:
    // How the objects for a port are made; tests hand in their own.
    struct StatusMakers {
        std::function<std::unique_ptr<IStatus>(const std::string& address)> snmp;
        std::function<std::unique_ptr<IStatus>(const std::string& queue)> usb;
        std::function<std::unique_ptr<IStatus>()> unsupported;
    };
    // CStatus_snmp for the address, CStatus_usb for the queue, CStatus_unsupported.
    static StatusMakers DefaultMakers();

    // The status object for `queue`; null only when not even the unavailable
    // object could be made (no memory).
    static std::unique_ptr<IStatus> ForQueue(const std::string& queue);
    static std::unique_ptr<IStatus> ForQueue(const std::string& queue, const StatusMakers& makers);

    CStatus_printer() = delete;
};
