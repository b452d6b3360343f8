#pragma once
// One user font stored in the printer: the 40-byte record exactly as the
// printer sends it, and the framing of the font-list reply (a 4-byte
// little-endian total size followed by that many bytes of records).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct UserFontEntry {
    static constexpr size_t kSize = 40;
    static constexpr size_t kNameSize = 32;

    std::array<uint8_t, kSize> bytes{};

    // Copies exactly kSize bytes; false (record unchanged) when fewer are given.
    bool Assign(const uint8_t* data, size_t size);

    uint8_t Index() const { return bytes[0]; }
    // Bytes 2-33 up to the first zero byte (all 32 when none is there).
    std::string Name() const;
    uint16_t Checksum() const;
    uint32_t DataSize() const;
};

namespace FontList {
inline constexpr size_t kSizeFieldBytes = 4;

// The total size announced in the first 4 bytes; false when fewer came.
bool ReadTotalSize(const uint8_t* reply, size_t count, uint32_t* total);
// A total size is usable when it is a whole number of records.
bool IsValidTotalSize(uint32_t total);
// Appends the records of `data` (a whole number of records) in order; false
// and nothing appended when `size` is not a multiple of 40.
bool AppendRecords(const uint8_t* data, size_t size, std::vector<UserFontEntry>* out);
// A whole reply (size field and records). -1 with the records appended;
// 300 when the size field is missing, not a multiple of 40 or not matched by
// the bytes that follow; 0 for a missing pointer.
int32_t ParseReply(const uint8_t* reply, size_t count, std::vector<UserFontEntry>* out);
} // namespace FontList
