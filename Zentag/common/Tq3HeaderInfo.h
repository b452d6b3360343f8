#pragma once
// One template-data header in parsed form, as the program reads it from files and
// from the printer's list of stored templates. Two forms share their first 64
// bytes: the 128-byte header of the converter and an older 64-byte one. All values
// little-endian.
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr uint8_t kTq3HeadMark = 0x90;
inline constexpr uint8_t kTq3HeadSize128 = 0x80;
inline constexpr uint8_t kTq3HeadSize64 = 0x40;

// Records of these types make the printer restart once it has stored them.
bool IsRestartRecordType(uint16_t type);
// Records of these types are compared with the printer's after a transfer.
bool IsVerifiedRecordType(uint16_t type);

struct Tq3HeaderInfo {
    uint8_t headMark = 0;           // byte 0
    uint8_t headSize = 0;           // byte 1
    char series = 0;                // byte 2
    char model = 0;                 // byte 3
    char country = 0;               // byte 4
    uint8_t reserved = 0;           // byte 5
    uint16_t type = 0;              // bytes 6-7
    uint16_t words[3] = {};         // bytes 8-13
    uint16_t checksum = 0;          // bytes 14-15
    uint32_t dataSize = 0;          // bytes 16-19
    uint32_t lastWriteLow = 0;      // bytes 20-23
    uint32_t lastWriteHigh = 0;     // bytes 24-27
    uint8_t reconnect = 0;          // byte 29: 0 = wait for a restart record's printer
    uint8_t title[16] = {};         // bytes 32-47
    uint32_t versionDword = 0;      // bytes 64-67, 128-byte form only
    uint8_t versionByte = 0;        // byte 68, 128-byte form only
    uint8_t databaseTitle[16] = {}; // bytes 48-63
    uint8_t raw128[128] = {};       // 64-byte form: the 128 bytes from the header on
    uint8_t raw64[64] = {};         // 128-byte form: the first 64 header bytes

    // Fill a record from `available` bytes at `header`. Fields whose bytes lie
    // beyond `available` stay zero; nothing past `available` is read.
    static Tq3HeaderInfo FromHeader64(const uint8_t* header, size_t available);
    static Tq3HeaderInfo FromHeader128(const uint8_t* header, size_t available);

    // The title / database title up to the first NUL within their 16 bytes.
    std::string Title() const;
    std::string DatabaseTitle() const;
    bool IsRestartRecord() const { return IsRestartRecordType(type); }
};
