#pragma once
// Which channel reaches the printer behind a print queue. The firmware port (data)
// and the queue's status object (CStatus_printer) both decide through this one function,
// so that a queue's data and its status never take different channels. A port the
// standard TCP/IP monitor knows is taken as networked before its name is looked at:
// that key is the monitor's own record of the port, while "USB" in the name is only
// the USB monitor's naming habit, which any port name can share.
#include <string>

enum class QueueChannel {
    NoPort,      // the queue or its port name could not be read
    Network,     // a standard TCP/IP port: raw TCP and SNMP to `address`
    Usb,         // a port whose name begins with "USB" (case-sensitive)
    Unsupported, // anything else
};

struct QueuePort {
    QueueChannel channel = QueueChannel::NoPort;
    std::string portName;
    // Network only; empty when the port's address cannot be read.
    std::string address;
};

QueuePort ResolveQueuePort(const std::string& queue);
