/*
 * Wraps the inner port that ResolveQueuePort picks for the queue. Open drops any earlier inner
 * port and resolves the queue. It then builds, through makers_, a LAN port from the resolved
 * address or a USB port from the queue name, and opens it. Only a successful Open leaves inner_
 * set. Every other call forwards to inner_. While there is none, Read, Close and SetTimeout give
 * false, Write and WriteSource give PortResult::NoPort, and SendFile gives
 * PortResult::BadArguments.
 */
#include "connections/CPort_Firm.h"

#include <new>
#include <utility>

#include "connections/CPort_Lan9100.h"
#include "connections/CPort_Usb_Rivlet.h"
#include "connections/QueuePortChannel.h"
#include "common/DebugLog.h"

CPort_Firm::PortMakers CPort_Firm::DefaultMakers()
{
    PortMakers makers;
    makers.usb = [](const std::string& queue) -> std::unique_ptr<IPort> {
        return std::make_unique<CPort_Usb_Rivlet>(queue);
    };
    makers.lan = [](const std::string& address) -> std::unique_ptr<IPort> {
        return std::make_unique<CPort_Lan9100>(address);
    };
    return makers;
}

CPort_Firm::CPort_Firm(std::string queue) : CPort_Firm(std::move(queue), DefaultMakers()) {}

CPort_Firm::CPort_Firm(std::string queue, PortMakers makers) : queue_(std::move(queue)), makers_(std::move(makers)) {}

CPort_Firm::~CPort_Firm() { DropInnerPort(); }

void CPort_Firm::DropInnerPort()
{
    if (!inner_) return;
    inner_->Close();
    inner_.reset();
}

bool CPort_Firm::Open(int reserved)
{
    WriteDebugLog("CPort_Firm::Open Called.");
    // Dropping first means a second Open never keeps the earlier connection beside the new one.
    DropInnerPort();

    const QueuePort port = ResolveQueuePort(queue_);
    // A queue with no port ends here, before any port is made.
    if (port.channel == QueueChannel::NoPort) return false;

    try {
        // A channel without a matching maker, such as Network with `lan` empty, leaves inner_ null
        // and fails below.
        if (port.channel == QueueChannel::Network && makers_.lan) {
            WriteDebugLog("Create CPort_Lan9100 - %s", port.address.c_str());
            inner_ = makers_.lan(port.address);
        } else if (port.channel == QueueChannel::Usb && makers_.usb) {
            WriteDebugLog("Create CPort_Usb - %s", queue_.c_str());
            inner_ = makers_.usb(queue_);
        }
    } catch (const std::bad_alloc&) {
        inner_.reset();
    }
    if (!inner_) {
        WriteDebugLog("*ERR: Filed to create a firmware port.");
        return false;
    }

    WriteDebugLog("OpenPort.");
    if (inner_->Open(reserved)) return true;
    // A failed open never keeps a half-open connection.
    DropInnerPort();
    return false;
}

bool CPort_Firm::Read(void* buffer, uint32_t size, uint32_t* read)
{
    WriteDebugLog("CPort_Firm::Read Called.");
    return inner_ ? inner_->Read(buffer, size, read) : false;
}

int32_t CPort_Firm::Write(const void* data, uint32_t size, uint32_t* written)
{
    WriteDebugLog("CPort_Firm::Write Called.");
    return inner_ ? inner_->Write(data, size, written) : PortResult::NoPort;
}

int32_t CPort_Firm::WriteSource(IByteSource& source, uint32_t* written)
{
    WriteDebugLog("CPort_Firm::Write Called.");
    return inner_ ? inner_->WriteSource(source, written) : PortResult::NoPort;
}

int32_t CPort_Firm::SendFile(const void* header, uint32_t headerSize, const void* data, uint32_t size,
                             uint32_t* written)
{
    WriteDebugLog("CPort_Firm::SendFile Called.");
    // Without an inner port, SendFile answers BadArguments, unlike Write and WriteSource, which
    // answer NoPort.
    return inner_ ? inner_->SendFile(header, headerSize, data, size, written) : PortResult::BadArguments;
}

bool CPort_Firm::Close()
{
    WriteDebugLog("CPort_Firm::Close Called.");
    // The inner port stays allocated: the next Open or the destructor frees it.
    return inner_ ? inner_->Close() : false;
}

// Without an inner port the timeout is not kept; a later Open makes a new port that never sees it.
bool CPort_Firm::SetTimeout(uint32_t ms) { return inner_ ? inner_->SetTimeout(ms) : false; }

void CPort_Firm::SetReadUntilTimeout(bool on)
{
    if (inner_) inner_->SetReadUntilTimeout(on);
}
