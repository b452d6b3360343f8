#pragma once
// An allocator for large arrays that are filled once from start to end (the lines
// of a database, the offsets of its records): a block of 64 KiB or more comes with
// all its pages present (PopulatedBlock), a smaller one from the ordinary heap.
#include <cstddef>
#include <cstdint>
#include <new>

namespace platform {

// The raw blocks behind PopulatedAllocator; null when none could be had.
void* AllocatePopulated(size_t bytes);
void FreePopulated(void* block, size_t bytes);

template <class T>
class PopulatedAllocator {
public:
    using value_type = T;
    static constexpr size_t kPopulatedFrom = 64 * 1024;

    PopulatedAllocator() = default;
    template <class U>
    PopulatedAllocator(const PopulatedAllocator<U>&) noexcept
    {
    }

    T* allocate(size_t n)
    {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        const size_t bytes = n * sizeof(T);
        if (bytes < kPopulatedFrom) return static_cast<T*>(::operator new(bytes));
        void* block = AllocatePopulated(bytes);
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* p, size_t n) noexcept
    {
        const size_t bytes = n * sizeof(T);
        if (bytes < kPopulatedFrom)
            ::operator delete(p);
        else
            FreePopulated(p, bytes);
    }

    template <class U>
    bool operator==(const PopulatedAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace platform
