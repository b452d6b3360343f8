/*
 * Looks up a print queue's port name and picks the channel from it, filling the address only for a
 * network port.
 */
#include "connections/QueuePortChannel.h"

#include "common/PrinterQueueUtils.h"

QueuePort ResolveQueuePort(const std::string& queue)
{
    QueuePort result;
    if (!GetPortNameFromPrinterName(queue, result.portName)) {
        // A failed lookup leaves the channel NoPort and the name empty, whatever the lookup wrote.
        result.portName.clear();
        return result;
    }
    if (IsStandardTcpIpPort(result.portName)) {
        result.channel = QueueChannel::Network;
        std::string address;
        if (GetIpAddressFromPortName(result.portName, address)) result.address = address;
    } else if (result.portName.compare(0, 3, "USB") == 0) {
        result.channel = QueueChannel::Usb;
    } else {
        result.channel = QueueChannel::Unsupported;
    }
    return result;
}
