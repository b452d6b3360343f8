/*
 * Moves bytes between the caller and an open USB handle, each transfer bounded by the clock. A
 * read fills the caller's buffer one byte at a time from one of two packet buffers, refilled by
 * handle reads when empty; bytes left over stay pending for the next read with the same packet
 * size. A write goes out as one request or in packet-size chunks. Each transfer clears gone_, and
 * a Gone status stops it. The olderModel_ flag changes the read request size and adds a device
 * recovery after a read that did not complete.
 */
#include "rivlet2/PacketTransfer.h"

#include "rivlet2/TextRules.h"

#include <algorithm>

namespace rivlet2 {

CPacketTransfer::CPacketTransfer(platform::IClock& clock) : clock_(clock)
{
    small_.size = kSmallPacket;
    large_.size = kLargePacket;
}

bool CPacketTransfer::IsOlderModelPort(std::string_view port)
{
    // Ports of 15 characters or fewer never match; the model text is the 9 characters starting at
    // index 6.
    if (port.size() <= 15) return false;
    std::string_view model = port.substr(6, 9);
    return EqualsNoCase(model, "QM-7740RS") || EqualsNoCase(model, "QM-7640VT");
}

CPacketTransfer::ReadBuffer& CPacketTransfer::BufferFor(uint32_t packetSize)
{
    // Every size other than kLargePacket, 64 or any odd size, shares the small buffer and its
    // pending bytes.
    return packetSize == kLargePacket ? large_ : small_;
}

void CPacketTransfer::DropPending()
{
    for (ReadBuffer* b : {&small_, &large_}) {
        b->filled = 0;
        b->pending = 0;
    }
}

void CPacketTransfer::Reset()
{
    DropPending();
    // Unlike DropPending, Reset also zeroes the stored bytes.
    small_.bytes.fill(0);
    large_.bytes.fill(0);
}

void CPacketTransfer::EnsureUsbProtocol(IUsbHandle& handle)
{
    uint32_t protocol = 0;
    // A failed query leaves the protocol alone, and the result of SetProtocol is not checked.
    if (handle.QueryProtocol(protocol) && protocol != kBidirectionalProtocol)
        handle.SetProtocol(kBidirectionalProtocol);
}

void CPacketTransfer::ResetUsbDevice(IUsbHandle& handle)
{
    handle.Recover();
    clock_.SleepMs(kRecoveryPauseMs);
}

void CPacketTransfer::SitOutWait(const IoResult& result, uint32_t waitMs)
{
    // Only a Failed status pauses here; other statuses that are not Completed do not.
    if (result.status == IoStatus::Failed) clock_.SleepMs(waitMs);
}

bool CPacketTransfer::NoteGone(const IoResult& result)
{
    // gone_ stays set until the next ReadLoop or WritePackets clears it.
    if (result.status == IoStatus::Gone) gone_ = true;
    return gone_;
}

bool CPacketTransfer::ReadBufferedByte(IUsbHandle& handle, ReadBuffer& buffer, uint8_t& byte)
{
    if (buffer.pending > 0) {
        // filled - pending indexes the next unread byte: with 5 filled and 4 pending it is index
        // 1, then index 2.
        byte = buffer.bytes[buffer.filled - buffer.pending];
        --buffer.pending;
        return true;
    }

    const uint32_t request = olderModel_ ? kOlderModelRequest : buffer.size;
    std::fill_n(buffer.bytes.begin(), request, uint8_t{0});
    buffer.filled = 0;
    buffer.pending = 0;

    IoResult result = handle.Read(buffer.bytes.data(), request, kReadWaitMs);
    if (NoteGone(result)) return false;
    if (result.status != IoStatus::Completed) {
        SitOutWait(result, kReadWaitMs);
        if (olderModel_) ResetUsbDevice(handle);
    } else if (result.transferred == 0) {
        clock_.SleepMs(kEmptyReadPauseMs);
    }
    // A cancelled read may still have brought bytes; they are used all the same.
    uint32_t got = std::min(result.transferred, request);
    if (got == 0) return false;
    buffer.filled = got;
    // Byte 0 is returned at once; the other bytes wait for later calls.
    buffer.pending = got - 1;
    byte = buffer.bytes[0];
    return true;
}

int CPacketTransfer::ReadLoop(IUsbHandle& handle, uint8_t* buffer, uint32_t count, uint32_t* read, uint32_t timeoutMs,
                              uint32_t packetSize)
{
    const uint64_t start = clock_.NowMs();
    gone_ = false;
    EnsureUsbProtocol(handle);
    ReadBuffer& source = BufferFor(packetSize);

    // Nothing asked, nothing read: not even one attempt, which would store a byte.
    uint32_t stored = 0;
    while (stored < count) {
        uint8_t byte = 0;
        if (ReadBufferedByte(handle, source, byte)) buffer[stored++] = byte;
        // The time limit is checked only after an attempt, so even a limit of 0 tries once. A stop
        // requires the elapsed time to exceed the limit.
        if (gone_ || clock_.NowMs() - start > timeoutMs) break;
    }
    *read = stored;
    // A short read reports its count in *read but still returns RIVLET2_FAILED.
    return stored == count ? RIVLET2_OK : RIVLET2_FAILED;
}

int CPacketTransfer::WritePackets(IUsbHandle& handle, const uint8_t* data, uint32_t size, uint32_t* written,
                                  uint32_t timeoutMs, uint32_t packetSize)
{
    const uint64_t start = clock_.NowMs();
    gone_ = false;
    // A payload no larger than one packet is one write, with the caller's whole time limit.
    if (size <= packetSize) {
        EnsureUsbProtocol(handle);
        IoResult result = handle.Write(data, size, timeoutMs);
        NoteGone(result);
        *written = std::min(result.transferred, size);
        return *written == size ? RIVLET2_OK : RIVLET2_FAILED;
    }

    uint32_t sent = 0;
    while (clock_.NowMs() - start <= timeoutMs) {
        EnsureUsbProtocol(handle);
        // For 150 bytes in packets of 64, the chunks are 64, 64 and 22; after a short write the
        // next chunk starts at the first unsent byte.
        uint32_t chunk = std::min(packetSize, size - sent);
        IoResult result = handle.Write(data + sent, chunk, kPacketWaitMs);
        sent += std::min(result.transferred, chunk);
        if (NoteGone(result)) break;
        SitOutWait(result, kPacketWaitMs);
        if (sent == size) break;
    }
    *written = sent;
    return sent == size ? RIVLET2_OK : RIVLET2_FAILED;
}

} // namespace rivlet2
