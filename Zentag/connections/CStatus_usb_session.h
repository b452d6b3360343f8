#pragma once
// What the USB status object's files (CStatus_usb.cpp and its certificate commands,
// CStatus_usb_certificates.cpp) share: their result codes and the guards of one
// operation on the port.
#include <cstdint>

#include "common/DebugLog.h"
#include "connections/IPort.h"

namespace usbstatus {

inline int32_t InvalidArguments()
{
    WriteDebugLog("*ERR: Invalid arguments.");
    return kResultInternalError;
}

inline int32_t NotAvailable()
{
    WriteDebugLog("*ERR - Printer not available.");
    return kResultPrinterInfoFailed;
}

// Closes the port at the end of an operation that opened it.
class PortSession {
public:
    explicit PortSession(IPort* port) : port_(port) {}
    ~PortSession()
    {
        if (port_ != nullptr) port_->Close();
    }
    PortSession(const PortSession&) = delete;
    PortSession& operator=(const PortSession&) = delete;

private:
    IPort* port_;
};

// Turns read-until-time-out off for the scope and on again at its end.
class QuickReads {
public:
    explicit QuickReads(IPort& port) : port_(port) { port_.SetReadUntilTimeout(false); }
    ~QuickReads() { port_.SetReadUntilTimeout(true); }
    QuickReads(const QuickReads&) = delete;
    QuickReads& operator=(const QuickReads&) = delete;

private:
    IPort& port_;
};

} // namespace usbstatus
