/*
 * Copies the 32-byte status reply into a fixed array and reads its little-endian fields: the error
 * word at offset 8 and the expected size at offset 24.
 */
#include "connections/StatusBlock.h"

#include <cstring>

#include "platform/text/Bytes.h"

bool StatusBlock::Assign(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < kSize) {
        return false;
    }
    std::memcpy(bytes.data(), data, kSize);
    return true;
}

uint16_t StatusBlock::ErrorWord() const { return ReadLe16(&bytes[8]); }

uint32_t StatusBlock::ExpectedSize() const { return ReadLe32(&bytes[24]); }

bool StatusBlock::IsFileStatusReply() const
{
    return bytes[0] == kFileStatusMark && bytes[1] == kBlockSize && bytes[18] == 1;
}
