#include "connections/StatusBlock.h"

#include <cstring>

bool StatusBlock::Assign(const uint8_t* data, size_t size) {
    if (data == nullptr || size < kSize) {
        return false;
    }
    std::memcpy(bytes.data(), data, kSize);
    return true;
}

uint16_t StatusBlock::ErrorWord() const {
    return static_cast<uint16_t>(bytes[8] | (bytes[9] << 8));
}

uint32_t StatusBlock::ExpectedSize() const {
    return static_cast<uint32_t>(bytes[24]) | (static_cast<uint32_t>(bytes[25]) << 8) |
           (static_cast<uint32_t>(bytes[26]) << 16) | (static_cast<uint32_t>(bytes[27]) << 24);
}

bool StatusBlock::IsFileStatusReply() const {
    return bytes[0] == kFileStatusMark && bytes[1] == kBlockSize && bytes[18] == 1;
}
