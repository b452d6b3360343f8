/*
 * Reads the 40-byte user font records and the font-list reply that frames them. ParseReply reads
 * the 4-byte total, requires it to be a multiple of 40 and to equal exactly the bytes that follow,
 * then has AppendRecords copy each record in order into the caller's vector, which keeps any
 * entries it already held.
 */
#include "connections/UserFontEntry.h"

#include "common/ResultTable.h"

#include <cstring>

#include "platform/text/Bytes.h"

bool UserFontEntry::Assign(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < kSize) {
        return false;
    }
    std::memcpy(bytes.data(), data, kSize);
    return true;
}

std::string UserFontEntry::Name() const
{
    const char* first = reinterpret_cast<const char*>(bytes.data() + 2);
    // The printer zero-terminates the name; a full field without the zero is
    // still bounded by the record.
    const void* zero = std::memchr(first, 0, kNameSize);
    size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - first) : kNameSize;
    return std::string(first, length);
}

uint16_t UserFontEntry::Checksum() const { return ReadLe16(&bytes[34]); }

uint32_t UserFontEntry::DataSize() const { return ReadLe32(&bytes[36]); }

namespace FontList {

bool ReadTotalSize(const uint8_t* reply, size_t count, uint32_t* total)
{
    // Only the size field is checked here; whether the records follow is ParseReply's test.
    if (reply == nullptr || total == nullptr || count < kSizeFieldBytes) {
        return false;
    }
    *total = ReadLe32(reply);
    return true;
}

bool IsValidTotalSize(uint32_t total) { return total % UserFontEntry::kSize == 0; }

bool AppendRecords(const uint8_t* data, size_t size, std::vector<UserFontEntry>* out)
{
    if (out == nullptr || size % UserFontEntry::kSize != 0 || (size != 0 && data == nullptr)) {
        return false;
    }
    out->reserve(out->size() + size / UserFontEntry::kSize);
    for (size_t offset = 0; offset < size; offset += UserFontEntry::kSize) {
        UserFontEntry entry;
        // Each slice is exactly kSize bytes inside data, so Assign cannot fail here.
        entry.Assign(data + offset, UserFontEntry::kSize);
        out->push_back(entry);
    }
    return true;
}

int32_t ParseReply(const uint8_t* reply, size_t count, std::vector<UserFontEntry>* out)
{
    if (reply == nullptr || out == nullptr) {
        return kResultInternalError;
    }
    uint32_t total = 0;
    if (!ReadTotalSize(reply, count, &total) || !IsValidTotalSize(total)) {
        return kResultPrinterInfoFailed;
    }
    // 64-bit so a huge announced size cannot wrap the comparison.
    if (static_cast<uint64_t>(count) - kSizeFieldBytes != static_cast<uint64_t>(total)) {
        return kResultPrinterInfoFailed;
    }
    // A total of 0 with a count of 4 succeeds and appends no records.
    return AppendRecords(reply + kSizeFieldBytes, total, out) ? kResultSuccess : kResultPrinterInfoFailed;
}

} // namespace FontList
