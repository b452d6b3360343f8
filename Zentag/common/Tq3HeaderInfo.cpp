/*
 * Parses a raw template-data header into a Tq3HeaderInfo through HeaderBytes, a reader that gives
 * 0 for any byte at or past the available length, so a short buffer yields a partly filled record
 * instead of a read past its end. FillCommon decodes the first 64 bytes that both forms share.
 * FromHeader64 and FromHeader128 then add what only their own form carries. The title fields are
 * turned into text only up to their first NUL.
 */
#include "common/Tq3HeaderInfo.h"

#include "platform/text/Bytes.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads of fields that lie (partly) beyond the available bytes give 0.
struct HeaderBytes {
    const uint8_t* data;
    size_t size;

    // A multi-byte field that straddles `size` keeps its in-range bytes and zeroes the rest; with
    // size 18, U32(16) takes bytes 16 and 17 followed by two zeros.
    uint8_t U8(size_t at) const { return at < size ? data[at] : 0; }
    uint16_t U16(size_t at) const
    {
        // The bytes are gathered one by one so that each passes the bounds check before ReadLe16
        // joins them little-endian.
        const uint8_t b[2] = {U8(at), U8(at + 1)};
        return ReadLe16(b);
    }
    uint32_t U32(size_t at) const
    {
        const uint8_t b[4] = {U8(at), U8(at + 1), U8(at + 2), U8(at + 3)};
        return ReadLe32(b);
    }
    void Copy(uint8_t* to, size_t at, size_t count) const
    {
        for (size_t i = 0; i < count; ++i) to[i] = U8(at + i);
    }
};

// Bytes 28, 30 and 31 are not decoded into any field.
void FillCommon(Tq3HeaderInfo& info, const HeaderBytes& h)
{
    info.headMark = h.U8(0);
    info.headSize = h.U8(1);
    info.series = static_cast<char>(h.U8(2));
    info.model = static_cast<char>(h.U8(3));
    info.country = static_cast<char>(h.U8(4));
    info.reserved = h.U8(5);
    info.type = h.U16(6);
    info.words[0] = h.U16(8);
    info.words[1] = h.U16(10);
    info.words[2] = h.U16(12);
    info.checksum = h.U16(14);
    info.dataSize = h.U32(16);
    info.lastWriteLow = h.U32(20);
    info.lastWriteHigh = h.U32(24);
    info.reconnect = h.U8(29);
    h.Copy(info.title, 32, sizeof info.title);
    h.Copy(info.databaseTitle, 48, sizeof info.databaseTitle);
}

// The length is the offset of the first NUL, or all `size` bytes when there is none, so a title
// with no NUL gives 16 characters.
std::string TextField(const uint8_t* field, size_t size)
{
    const uint8_t* end = std::find(field, field + size, 0);
    return std::string(reinterpret_cast<const char*>(field), static_cast<size_t>(end - field));
}

} // namespace

bool IsRestartRecordType(uint16_t type)
{
    switch (type) {
    case 0x0600:
    case 0x0601:
    case 0x0610:
    case 0x0680:
    case 0x0681:
        return true;
    default:
        return false;
    }
}

// Verified types are the five listed here plus every restart type, which the default case passes
// to IsRestartRecordType.
bool IsVerifiedRecordType(uint16_t type)
{
    switch (type) {
    case 0x0100:
    case 0x0200:
    case 0x0300:
    case 0x0800:
    case 0x0810:
        return true;
    default:
        return IsRestartRecordType(type);
    }
}

Tq3HeaderInfo Tq3HeaderInfo::FromHeader64(const uint8_t* header, size_t available)
{
    Tq3HeaderInfo info;
    // A null header gives the record as its default member initializers leave it, all zero.
    if (header == nullptr) return info;
    HeaderBytes h{header, available};
    FillCommon(info, h);
    // The older form keeps the 128 bytes from the header on, as far as there are any.
    std::memcpy(info.raw128, header, std::min(available, sizeof info.raw128));
    return info;
}

Tq3HeaderInfo Tq3HeaderInfo::FromHeader128(const uint8_t* header, size_t available)
{
    Tq3HeaderInfo info;
    if (header == nullptr) return info;
    // The 128-byte form reads nothing past byte 127 even when more bytes are available, so later
    // bytes count as absent.
    HeaderBytes h{header, std::min<size_t>(available, 128)};
    FillCommon(info, h);
    info.versionDword = h.U32(64);
    info.versionByte = h.U8(68);
    // Bytes of the first 64 that lie beyond `available` are copied as zeros.
    h.Copy(info.raw64, 0, sizeof info.raw64);
    return info;
}

std::string Tq3HeaderInfo::Title() const { return TextField(title, sizeof title); }

std::string Tq3HeaderInfo::DatabaseTitle() const { return TextField(databaseTitle, sizeof databaseTitle); }
