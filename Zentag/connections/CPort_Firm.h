#pragma once
// The firmware port of a print-queue target: every write, file transfer and reply
// read of the operations goes through it. Open looks up the queue's port and makes
// the raw TCP port or the USB port that the port calls for (ResolveQueuePort decides,
// as it does for the queue's status object); the firmware port owns that inner port
// and forwards to it. Without an inner port every call gives its "no port" answer.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "connections/IPort.h"

class CPort_Firm final : public IPort {
public:
    // How the inner ports are made; tests hand in their own.
    struct PortMakers {
        std::function<std::unique_ptr<IPort>(const std::string& queue)> usb;
        std::function<std::unique_ptr<IPort>(const std::string& address)> lan;
    };
    // CPort_Usb_Rivlet for the queue, CPort_Lan9100 for the address.
    static PortMakers DefaultMakers();

    explicit CPort_Firm(std::string queue);
    CPort_Firm(std::string queue, PortMakers makers);
    ~CPort_Firm() override;

    bool Open(int reserved) override;
    bool Read(void* buffer, uint32_t size, uint32_t* read) override;
    int32_t Write(const void* data, uint32_t size, uint32_t* written) override;
    int32_t WriteSource(IByteSource& source, uint32_t* written) override;
    int32_t SendFile(const void* header, uint32_t headerSize, const void* data, uint32_t size,
                     uint32_t* written) override;
    bool Close() override;
    bool SetTimeout(uint32_t ms) override;
    void SetReadUntilTimeout(bool on) override;
    // IsLanPort and IsDllLoaded keep the base answers (false) whatever the inner
    // port is: the operations ask the data port, never this one.

    bool HasInnerPort() const { return inner_ != nullptr; }

private:
    // Closes and frees the inner port, if any.
    void DropInnerPort();

    std::string queue_;
    PortMakers makers_;
    std::unique_ptr<IPort> inner_;
};
