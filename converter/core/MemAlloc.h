// CMemAlloc: owns one block from the C allocator and frees it when it ends, so a
// block in use while an exception passes is never lost.
#pragma once

#include <cstddef>
#include <cstdint>

class CMemAlloc {
public:
    CMemAlloc() = default;
    // Obtains `size` bytes, zero-filled; raises MemoryError when it cannot (a size
    // of 0 included: no caller has use for an empty block).
    explicit CMemAlloc(uint64_t size) { Allocate(size); }
    virtual ~CMemAlloc();
    CMemAlloc(const CMemAlloc&) = delete;
    CMemAlloc& operator=(const CMemAlloc&) = delete;

    // Frees the block held, then obtains a new zero-filled one of `size` bytes.
    void Allocate(uint64_t size);
    void Free() noexcept;

    uint8_t* Data() noexcept { return block_; }
    const uint8_t* Data() const noexcept { return block_; }
    size_t Size() const noexcept { return size_; }

private:
    uint8_t* block_ = nullptr;
    size_t size_ = 0;
};
