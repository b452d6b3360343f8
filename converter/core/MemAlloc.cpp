/*
 * Owns at most one zero-filled calloc block, released before each allocation and on destruction.
 */
#include "core/MemAlloc.h"

#include "core/ConverterError.h"

#include <cstdlib>
#include <limits>

CMemAlloc::~CMemAlloc() { Free(); }

void CMemAlloc::Allocate(uint64_t size)
{
    // So a failed allocation leaves the object empty, not holding the old block.
    Free();
    if (size == 0 || size > std::numeric_limits<size_t>::max()) throw MemoryError();
    block_ = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
    if (!block_) throw MemoryError();
    size_ = static_cast<size_t>(size);
}

void CMemAlloc::Free() noexcept
{
    std::free(block_);
    block_ = nullptr;
    size_ = 0;
}
