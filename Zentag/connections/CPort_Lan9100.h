#pragma once
// The raw TCP port 9100 of a networked printer. It only writes: replies over
// the network come by SNMP, so Read always yields no bytes.
//
// On this platform a write never blocks past its time limit: the sends never
// block, and each wait for writability is bounded by what is left of the limit,
// so a printer that stops reading ends the write with 303 when the limit runs out.
//
// A send the system took is not yet a send the printer took. After the last byte a
// write waits, within its limit, until the printer has acknowledged every byte
// (bytes still unacknowledged at the limit: 303), then ends its own side of the
// connection and waits briefly for the printer's end: a reset or an error then is
// 301; the printer closing, or keeping the connection open past the brief wait,
// is success.

#include <cstdint>
#include <string>

#include "connections/IPort.h"

class CPort_Lan9100 final : public IPort {
public:
    static constexpr uint16_t kPort = 9100;
    static constexpr uint32_t kDefaultTimeLimitMs = 5000;
    static constexpr uint32_t kPieceSize = 10000;
    // What one send offers the socket when pieces need not go one by one: a whole
    // number of pieces.
    static constexpr uint32_t kSendStep = 400 * kPieceSize;
    // The longest single wait for the socket to become writable.
    static constexpr uint32_t kWritableWaitMs = 1000u * 1000u;
    // How often a write looks whether the printer has acknowledged its bytes.
    static constexpr uint32_t kAcknowledgePollMs = 20;
    // How long a write that the printer took waits for the printer's end.
    static constexpr uint32_t kPrinterEndWaitMs = 2000;

    explicit CPort_Lan9100(std::string host);
    ~CPort_Lan9100() override;

    // Resolves the host (dotted IPv4, else a name with an IPv4 answer) and
    // connects. Resets the time limit to 5000 ms first.
    bool Open(int reserved) override;
    bool Read(void* buffer, uint32_t size, uint32_t* read) override;
    int32_t Write(const void* data, uint32_t size, uint32_t* written) override;
    // Sends each piece as it comes: a file need not be in memory whole.
    int32_t WriteSource(IByteSource& source, uint32_t* written) override;
    // Does nothing and gives 0: template files reach a network printer in packages.
    int32_t SendFile(const void* header, uint32_t headerSize, const void* data, uint32_t size,
                     uint32_t* written) override;
    bool Close() override;
    bool SetTimeout(uint32_t ms) override;
    bool IsLanPort() override { return true; }
    void SetReadUntilTimeout(bool on) override;

    bool IsOpen() const { return socket_ >= 0; }
    uint32_t TimeLimitMs() const { return timeLimitMs_; }

private:
    enum class PieceResult { Sent, TimedOut, WaitFailed, SendFailed };

    // The write of the source's bytes, begun at `startMs`; `data` is their address
    // when they are in memory whole (Write), else null.
    int32_t WriteFrom(IByteSource& source, const void* data, uint64_t startMs, uint32_t* written);

    // Sends the `size` bytes of one piece, waiting for the socket whenever it takes
    // no more, until the time limit of the write begun at `startMs` runs out; `done`
    // counts the bytes that went out. Unless `whole`, it returns after the first
    // send that took bytes. With a `fileFd`, the piece's bytes are sent from that
    // file, from `fileOffset` on.
    PieceResult SendPiece(const uint8_t* piece, uint32_t size, uint64_t startMs, bool whole, int fileFd,
                          uint64_t fileOffset, uint32_t* done);

    // After the last byte of a write begun at `startMs`: -1 once the printer took
    // every byte, else 301 (reset) or 303 (not acknowledged within the limit).
    int32_t ConfirmDelivery(uint64_t startMs);

    // Keeps why the connection failed for the run's cause line.
    void NoteLostConnection(const std::string& cause) const;

    // The host's IPv4 address in network order; false (logged) when none.
    bool ResolveIpv4(uint32_t* address);

    std::string host_;
    int socket_ = -1;
    uint32_t timeLimitMs_ = kDefaultTimeLimitMs;
    bool progress_ = false;
    int sendError_ = 0; // of the send that failed, 0 when none did
};
