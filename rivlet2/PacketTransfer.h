#pragma once
// Moving bytes in packets on an open handle. Writes go out packet by packet; reads
// take one device read at a time into a read buffer of the packet size (64 or 512
// bytes) and deliver it byte by byte, so bytes left over by one call are delivered
// by the next read of the same buffer, whichever handle it uses. Two older printer
// models are read 16 bytes at a time, and a read of theirs that times out is
// followed by the device's recovery control.
//
// A device that has gone (IoStatus::Gone) ends a read or write at once: a new plug
// is a new node, so trying the same handle again until the time-out cannot help.
// A read that ends at once with nothing (end of file) is given a pause of
// kEmptyReadPauseMs before the next, so that a silent node is never asked in a
// busy loop.
#include "rivlet2/IUsbHandle.h"
#include "rivlet2/rivlet2.h"

#include "platform/process/Clock.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace rivlet2 {

constexpr uint32_t kSmallPacket = 64;
constexpr uint32_t kLargePacket = 512;
// How long one device read waits, and one packet of a longer write.
constexpr uint32_t kReadWaitMs = 500;
constexpr uint32_t kPacketWaitMs = 100;
constexpr uint32_t kRecoveryPauseMs = 200;
constexpr uint32_t kEmptyReadPauseMs = 100;
constexpr uint32_t kOlderModelRequest = 16;
// The protocol the device is switched to before every transfer.
constexpr uint32_t kBidirectionalProtocol = 2;

class CPacketTransfer {
public:
    explicit CPacketTransfer(platform::IClock& clock);

    // Reads count bytes through the P-byte buffer, for at most timeoutMs (at least
    // one attempt; none once the device has gone). RIVLET2_OK when all came, else
    // RIVLET2_FAILED; *read gets the bytes stored.
    int ReadLoop(IUsbHandle& handle, uint8_t* buffer, uint32_t count, uint32_t* read, uint32_t timeoutMs,
                 uint32_t packetSize);
    // Writes size bytes in packets of at most P bytes. RIVLET2_OK when all went out, else RIVLET2_FAILED;
    // *written gets the bytes the device took.
    int WritePackets(IUsbHandle& handle, const uint8_t* data, uint32_t size, uint32_t* written, uint32_t timeoutMs,
                     uint32_t packetSize);

    // Forgets the bytes not yet delivered of both buffers.
    void DropPending();
    // Forgets them and zeroes both buffers.
    void Reset();

    // True when the last read or write ended because the device has gone.
    bool DeviceGone() const { return gone_; }

    void SetOlderModel(bool older) { olderModel_ = older; }
    bool OlderModel() const { return olderModel_; }
    // A port name longer than 15 characters whose characters 7 to 15 name one of
    // the two older models.
    static bool IsOlderModelPort(std::string_view port);

private:
    struct ReadBuffer {
        std::array<uint8_t, kLargePacket> bytes{};
        uint32_t size = 0;    // 64 or 512
        uint32_t filled = 0;  // bytes the last device read brought
        uint32_t pending = 0; // of those, not yet delivered
    };

    ReadBuffer& BufferFor(uint32_t packetSize);
    bool ReadBufferedByte(IUsbHandle& handle, ReadBuffer& buffer, uint8_t& byte);
    void EnsureUsbProtocol(IUsbHandle& handle);
    void ResetUsbDevice(IUsbHandle& handle);
    // A request that fails at once is given its wait all the same where the caller
    // tries again until its time-out, so a device that is gone costs time, not a
    // busy loop.
    void SitOutWait(const IoResult& result, uint32_t waitMs);
    // Notes a request that found the device gone; true then.
    bool NoteGone(const IoResult& result);

    platform::IClock& clock_;
    ReadBuffer small_;
    ReadBuffer large_;
    bool olderModel_ = false;
    bool gone_ = false;
};

} // namespace rivlet2
