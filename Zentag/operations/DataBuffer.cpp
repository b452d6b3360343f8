/*
 * Keeps bytes in one owned heap block with a size and a capacity, and grows by allocating a larger
 * zeroed block and copying into it. Append and RemovePattern both keep every byte past the size at
 * zero. A buffer built with Secret wipes each block before dropping it, both on growth and in the
 * destructor.
 */
#include "operations/DataBuffer.h"

#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "platform/memory/SecureClear.h"

namespace {

std::unique_ptr<uint8_t[]> NewZeroedBlock(uint32_t size)
{
    // value-initialised: the block starts zeroed
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]());
}

} // namespace

// When the first allocation fails, the capacity stays 0 and Append then refuses every call.
CDataBuffer::CDataBuffer() : data_(NewZeroedBlock(kInitialCapacity)) { capacity_ = data_ ? kInitialCapacity : 0; }

CDataBuffer::CDataBuffer(Secret) : CDataBuffer() { secret_ = true; }

CDataBuffer::~CDataBuffer()
{
    if (secret_) platform::SecureClear(data_.get(), capacity_);
}

bool CDataBuffer::Append(const void* bytes, uint32_t n)
{
    if (!data_ || capacity_ == 0 || bytes == nullptr || n == 0) return false;
    // The sum is taken in 64 bits, so size 4,000,000,000 plus n 500,000,000 is caught below
    // instead of wrapping.
    const uint64_t needed = static_cast<uint64_t>(size_) + n;
    if (needed > std::numeric_limits<uint32_t>::max()) return false;
    if (needed > capacity_) {
        // Example: with capacity 1024 and size 1000, adding 100 needs 1100 and doubles the
        // capacity to 2048. Adding 3000 instead needs 4000, which is more than 2048, so 4000 is
        // used. The clamp never falls below the needed size, because that size was already checked
        // against the same limit.
        uint64_t grown = static_cast<uint64_t>(capacity_) * 2;
        if (grown < needed) grown = needed;
        if (grown > std::numeric_limits<uint32_t>::max()) grown = std::numeric_limits<uint32_t>::max();
        std::unique_ptr<uint8_t[]> block = NewZeroedBlock(static_cast<uint32_t>(grown));
        if (!block) return false;
        std::memcpy(block.get(), data_.get(), size_);
        if (secret_) platform::SecureClear(data_.get(), capacity_);
        data_ = std::move(block);
        capacity_ = static_cast<uint32_t>(grown);
    }
    std::memcpy(data_.get() + size_, bytes, n);
    size_ = static_cast<uint32_t>(needed);
    return true;
}

void CDataBuffer::RemovePattern(const void* pattern, uint32_t m)
{
    if (!data_ || pattern == nullptr || m == 0 || m > size_) return;
    // The pattern may point into this very block: compare against a copy.
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(pattern), static_cast<const uint8_t*>(pattern) + m);
    const uint8_t* p = copy.data();
    // Kept bytes only ever move towards the start, so the work is done in place.
    uint8_t* block = data_.get();
    uint32_t read = 0;
    uint32_t write = 0;
    while (read < size_) {
        if (size_ - read >= m && std::memcmp(block + read, p, m) == 0) {
            read += m;
        } else {
            block[write++] = block[read++];
        }
    }
    // Example: removing "XX" from "abXXcXX" leaves "abc". The freed tail is zeroed so the bytes
    // past the size stay zero.
    std::memset(block + write, 0, size_ - write);
    size_ = write;
}
