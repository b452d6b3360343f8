#pragma once
// The printer's 32-byte status reply, the same over USB and SNMP. Multi-byte
// fields are little-endian; the bytes are kept exactly as the printer sent them.

#include <array>
#include <cstddef>
#include <cstdint>

struct StatusBlock {
    static constexpr size_t kSize = 32;
    static constexpr uint8_t kStatusMark = 0x80;     // reply to the status request
    static constexpr uint8_t kFileStatusMark = 0x81; // reply during a file transfer
    static constexpr uint8_t kBlockSize = 0x20;
    static constexpr uint8_t kFixedByte2 = 0x42;

    std::array<uint8_t, kSize> bytes{};

    // Copies exactly kSize bytes; false (block unchanged) when fewer are given.
    bool Assign(const uint8_t* data, size_t size);
    const uint8_t* data() const { return bytes.data(); }
    uint8_t* data() { return bytes.data(); }
    void Clear() { bytes.fill(0); }

    uint8_t HeadMark() const { return bytes[0]; }
    uint8_t BlockSize() const { return bytes[1]; }
    uint8_t Byte2() const { return bytes[2]; }
    char SeriesCode() const { return static_cast<char>(bytes[3]); }
    char ModelCode() const { return static_cast<char>(bytes[4]); }
    char CountryCode() const { return static_cast<char>(bytes[5]); }
    // After a package with restart records the stored headers are checked only
    // when this byte is not 0.
    uint8_t HeaderCheckByte() const { return bytes[6]; }
    bool AcceptsUserFonts() const { return (bytes[7] & 0x01) != 0; }
    uint8_t ErrorByte1() const { return bytes[8]; }
    uint8_t ErrorByte2() const { return bytes[9]; }
    uint16_t ErrorWord() const;
    uint8_t MediaWidth() const { return bytes[10]; }
    uint8_t MediaType() const { return bytes[11]; }
    // Low nibble 0xA: continuous length tape; anything else: die-cut or marked media.
    bool IsContinuousTape() const { return (bytes[11] & 0x0F) == 0x0A; }
    uint8_t MediaLength() const { return bytes[17]; }
    uint8_t StatusType() const { return bytes[18]; }
    // In a file-status reply: the bytes the printer expects next, 0 when complete.
    uint32_t ExpectedSize() const;

    // A file-status reply the transfer accepts: head mark 0x81, size 0x20, type 1.
    bool IsFileStatusReply() const;
    // Error byte 1 or 2 set.
    bool HasError() const { return bytes[8] != 0 || bytes[9] != 0; }
};
