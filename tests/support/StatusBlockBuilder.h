#pragma once
// The printer's 32-byte status block written byte by byte from its layout, for
// fakes and scripted printers to answer with. It sets bytes only; it never asks
// the program's own StatusBlock what a byte means.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "connections/StatusBlock.h"

namespace testsupport {

class StatusBlockBuilder {
public:
    // Every byte 0.
    StatusBlockBuilder() = default;

    StatusBlockBuilder& HeadMark(uint8_t mark) { return Byte(0, mark); }
    StatusBlockBuilder& Size(uint8_t size) { return Byte(1, size); }
    StatusBlockBuilder& FixedByte(uint8_t value) { return Byte(2, value); }
    StatusBlockBuilder& Series(char code) { return Byte(3, static_cast<uint8_t>(code)); }
    StatusBlockBuilder& Model(char code) { return Byte(4, static_cast<uint8_t>(code)); }
    StatusBlockBuilder& Country(char code) { return Byte(5, static_cast<uint8_t>(code)); }
    // Byte 6: the stored headers are checked after a restart only when it is set.
    StatusBlockBuilder& HeaderCheck(uint8_t value) { return Byte(6, value); }
    // Byte 7: bit 0 set when the printer takes user fonts.
    StatusBlockBuilder& FontSupport(uint8_t value) { return Byte(7, value); }
    // Bytes 8 and 9, the error word, low byte first.
    StatusBlockBuilder& Errors(uint8_t first, uint8_t second) { return Byte(8, first).Byte(9, second); }
    // Width at 10, media type at 11, length at 17.
    StatusBlockBuilder& Media(uint8_t width, uint8_t type, uint8_t length)
    {
        return Byte(10, width).Byte(11, type).Byte(17, length);
    }
    StatusBlockBuilder& StatusType(uint8_t type) { return Byte(18, type); }
    // Bytes 24-27, little-endian: what a file-status reply still expects.
    StatusBlockBuilder& ExpectedSize(uint32_t size)
    {
        for (size_t i = 0; i < 4; ++i) bytes_[24 + i] = static_cast<uint8_t>(size >> (8 * i));
        return *this;
    }
    StatusBlockBuilder& Byte(size_t at, uint8_t value)
    {
        bytes_.at(at) = value;
        return *this;
    }

    StatusBlock Block() const
    {
        StatusBlock block;
        block.bytes = bytes_;
        return block;
    }
    std::vector<uint8_t> Bytes() const { return {bytes_.begin(), bytes_.end()}; }
    operator StatusBlock() const { return Block(); }
    operator std::vector<uint8_t>() const { return Bytes(); }

private:
    std::array<uint8_t, StatusBlock::kSize> bytes_{};
};

// A status reply of the default printer: 80 20 42, series '7', model 'E',
// country '0', no error.
inline StatusBlockBuilder StatusReply()
{
    return StatusBlockBuilder().HeadMark(0x80).Size(0x20).FixedByte(0x42).Series('7').Model('E').Country('0');
}

// A file-status reply of the default printer: 81 20 42, series '7', model 'E',
// status type 1, expecting `expected` more bytes.
inline StatusBlockBuilder FileStatusReply(uint32_t expected)
{
    return StatusBlockBuilder()
        .HeadMark(0x81)
        .Size(0x20)
        .FixedByte(0x42)
        .Series('7')
        .Model('E')
        .StatusType(1)
        .ExpectedSize(expected);
}

} // namespace testsupport
