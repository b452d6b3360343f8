#pragma once
// A growing byte block in which printer commands are assembled and replies
// collected. Starts with a zeroed 1024-byte block; bytes beyond the size are zero.
// A buffer made for a secret clears every block it lets go of, when it grows and
// when it ends.
#include <cstdint>
#include <memory>

class CDataBuffer {
public:
    static constexpr uint32_t kInitialCapacity = 1024;

    struct Secret {};

    CDataBuffer();
    explicit CDataBuffer(Secret);
    ~CDataBuffer();
    CDataBuffer(const CDataBuffer&) = delete;
    CDataBuffer& operator=(const CDataBuffer&) = delete;

    // Appends `n` bytes; grows to the larger of twice the capacity and the size
    // needed. False (nothing changed) for null bytes, n = 0, no block, a size that
    // would pass 4 GiB, or a failed allocation.
    bool Append(const void* bytes, uint32_t n);

    // Removes every non-overlapping occurrence of the pattern, scanning from the
    // start; a pattern of length 0 removes nothing. The capacity stays.
    void RemovePattern(const void* pattern, uint32_t m);

    const uint8_t* Data() const { return data_.get(); }
    uint8_t* Data() { return data_.get(); }
    uint32_t Size() const { return size_; }
    uint32_t Capacity() const { return capacity_; }

private:
    std::unique_ptr<uint8_t[]> data_;
    uint32_t capacity_ = 0;
    uint32_t size_ = 0;
    bool secret_ = false;
};
