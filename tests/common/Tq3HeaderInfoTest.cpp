/*
 * Checks how Tq3HeaderInfo reads a record header from a byte buffer. Header128 builds one
 * reference header, and the tests parse it, or slices of it, with FromHeader128 and FromHeader64,
 * comparing each field and the raw copies. The 128 form fills the version fields and keeps the
 * first 64 bytes in raw64. The 64 form keeps up to 128 bytes in raw128 and leaves the version
 * zero, and both forms stop at the given length. The last test checks the two record type
 * predicates against a table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/Tq3HeaderInfo.h"

namespace {

// A 128-byte header written out field by field.
std::vector<uint8_t> Header128()
{
    // Zero-filled, so every byte not written below reads as 0.
    std::vector<uint8_t> h(128, 0);
    const uint8_t head[] = {
        0x90, 0x80, '7',  'E',  '0',  0x55, // mark, size, series, model, country, reserved
        0x00, 0x06,                         // type 0x0600
        0x11, 0x22, 0x33, 0x44, 0x55, 0x66, // three words
        0xCD, 0xAB,                         // checksum 0xABCD
        0x78, 0x56, 0x34, 0x12,             // data size 0x12345678
        0x00, 0xA0, 0xF5, 0x69,             // last write, low half
        0x36, 0xC0, 0xD5, 0x01,             // last write, high half
        0xEE, 0x00, 0xEE, 0xEE,             // 28 not read, 29 reconnect 0, 30-31 not read
    };
    std::memcpy(h.data(), head, sizeof head);
    // The title fills all 16 bytes of its field, so Title() must stop at the field's end rather
    // than at a NUL.
    std::memcpy(h.data() + 32, "LABEL-TITLE-1234", 16); // no NUL inside the 16 bytes
    // DatabaseTitle() stops at the NUL, giving db.
    std::memcpy(h.data() + 48, "db\0junk", 7);
    const uint8_t version[] = {0x01, 0x02, 0x03, 0x04, 0x05};
    std::memcpy(h.data() + 64, version, sizeof version);
    // A nonzero last byte, so a copy that took all 128 bytes can be told from one that stopped
    // early.
    h[127] = 0x99;
    return h;
}

TEST(Tq3HeaderInfo, FromHeader128ReadsEveryFieldLittleEndian)
{
    std::vector<uint8_t> h = Header128();
    Tq3HeaderInfo info = Tq3HeaderInfo::FromHeader128(h.data(), h.size());
    EXPECT_EQ(info.headMark, 0x90);
    EXPECT_EQ(info.headSize, 0x80);
    EXPECT_EQ(info.series, '7');
    EXPECT_EQ(info.model, 'E');
    EXPECT_EQ(info.country, '0');
    EXPECT_EQ(info.reserved, 0x55);
    EXPECT_EQ(info.type, 0x0600);
    // Pairs are little-endian: bytes 0x11 and 0x22 give 0x2211.
    EXPECT_EQ(info.words[0], 0x2211);
    EXPECT_EQ(info.words[1], 0x4433);
    EXPECT_EQ(info.words[2], 0x6655);
    EXPECT_EQ(info.checksum, 0xABCD);
    EXPECT_EQ(info.dataSize, 0x12345678u);
    // The bytes 00 A0 F5 69 at offsets 20 to 23 read as 0x69F5A000.
    EXPECT_EQ(info.lastWriteLow, 0x69F5A000u);
    EXPECT_EQ(info.lastWriteHigh, 0x01D5C036u);
    EXPECT_EQ(info.reconnect, 0);
    EXPECT_EQ(info.Title(), "LABEL-TITLE-1234");
    EXPECT_EQ(info.DatabaseTitle(), "db");
    EXPECT_EQ(info.versionDword, 0x04030201u);
    EXPECT_EQ(info.versionByte, 0x05);
    // The 128 form copies the first 64 bytes into raw64 and leaves raw128 zero.
    EXPECT_EQ(std::memcmp(info.raw64, h.data(), 64), 0);
    EXPECT_EQ(std::vector<uint8_t>(info.raw128, info.raw128 + 128), std::vector<uint8_t>(128, 0));
    EXPECT_TRUE(info.IsRestartRecord());
}

TEST(Tq3HeaderInfo, FromHeader64KeepsTheFollowingBytesButNoVersion)
{
    std::vector<uint8_t> h = Header128();
    // Only the size byte changes, to 0x40; the version bytes at offset 64 are still present but
    // must not be read.
    h[1] = 0x40;
    Tq3HeaderInfo info = Tq3HeaderInfo::FromHeader64(h.data(), h.size());
    EXPECT_EQ(info.headSize, 0x40);
    EXPECT_EQ(info.type, 0x0600);
    EXPECT_EQ(info.Title(), "LABEL-TITLE-1234");
    EXPECT_EQ(info.versionDword, 0u);
    EXPECT_EQ(info.versionByte, 0);
    // The 64 form copies all 128 given bytes into raw128, including the 0x99 at the end, and
    // leaves raw64 zero.
    EXPECT_EQ(std::memcmp(info.raw128, h.data(), 128), 0);
    EXPECT_EQ(std::vector<uint8_t>(info.raw64, info.raw64 + 64), std::vector<uint8_t>(64, 0));
}

TEST(Tq3HeaderInfo, ShortSourcesAreNeverReadPastTheirEnd)
{
    std::vector<uint8_t> h = Header128();
    // Exactly 70 bytes, in a block of their own so that a read past them is caught.
    std::vector<uint8_t> seventy(h.begin(), h.begin() + 70);
    Tq3HeaderInfo info = Tq3HeaderInfo::FromHeader64(seventy.data(), seventy.size());
    EXPECT_EQ(std::memcmp(info.raw128, h.data(), 70), 0);
    // The 58 bytes past the source's end stay zero.
    EXPECT_EQ(std::vector<uint8_t>(info.raw128 + 70, info.raw128 + 128), std::vector<uint8_t>(58, 0));

    // 18 bytes: the data size is cut in half, the fields after it stay zero.
    std::vector<uint8_t> eighteen(h.begin(), h.begin() + 18);
    Tq3HeaderInfo part = Tq3HeaderInfo::FromHeader128(eighteen.data(), eighteen.size());
    EXPECT_EQ(part.checksum, 0xABCD);
    // The data size sits at offsets 16 to 19; with 18 bytes only 0x78 and 0x56 are there, giving
    // 0x5678.
    EXPECT_EQ(part.dataSize, 0x5678u);
    EXPECT_EQ(part.lastWriteLow, 0u);
    EXPECT_EQ(part.Title(), "");
    EXPECT_EQ(std::memcmp(part.raw64, h.data(), 18), 0);
    EXPECT_EQ(part.raw64[18], 0);

    // A null source with a nonzero length yields an all-zero header.
    Tq3HeaderInfo none = Tq3HeaderInfo::FromHeader64(nullptr, 128);
    EXPECT_EQ(none.headMark, 0);
}

// In this table the restart types are 0x0600, 0x0601, 0x0610, 0x0680 and 0x0681. Each of them is
// also verified, as are 0x0100, 0x0200, 0x0300, 0x0800 and 0x0810, while 0x0602 and 0x0900 are
// neither.
TEST(Tq3HeaderInfo, RecordTypeSets)
{
    struct Case {
        uint16_t type;
        bool restart;
        bool verified;
    } cases[] = {
        {0x0600, true, true},   {0x0601, true, true},   {0x0610, true, true},   {0x0680, true, true},
        {0x0681, true, true},   {0x0100, false, true},  {0x0200, false, true},  {0x0300, false, true},
        {0x0800, false, true},  {0x0810, false, true},  {0x0900, false, false}, {0x0B00, false, false},
        {0x0602, false, false}, {0x0000, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsRestartRecordType(c.type), c.restart) << std::hex << c.type;
        EXPECT_EQ(IsVerifiedRecordType(c.type), c.verified) << std::hex << c.type;
    }
}

} // namespace
