#pragma once
// A block of fresh memory whose pages are all made present when it is made, in one
// system call. A large buffer written a page at a time would take a fault for each
// page, and on a virtual machine those faults can cost more than the work done on
// the bytes.
#include <cstddef>

namespace platform {

class PopulatedBlock {
public:
    PopulatedBlock() = default;
    // A block of `bytes` (rounded up to whole pages); empty when none could be had.
    explicit PopulatedBlock(size_t bytes);
    ~PopulatedBlock();
    PopulatedBlock(PopulatedBlock&& other) noexcept;
    PopulatedBlock& operator=(PopulatedBlock&& other) noexcept;
    PopulatedBlock(const PopulatedBlock&) = delete;
    PopulatedBlock& operator=(const PopulatedBlock&) = delete;

    // A block of `bytes` of which no page is present yet: Populate makes them present
    // as the block fills. For a block whose final use is not known when it is made
    // (decoded text may take fewer units than its bytes), so that the pages never
    // used take no memory.
    static PopulatedBlock Reserved(size_t bytes);
    // Makes the pages of the first `bytes` present (all of them, in one call).
    void Populate(size_t bytes);

    void* Data() const { return data_; }
    size_t Size() const { return size_; }
    bool Empty() const { return data_ == nullptr; }

private:
    void Release();

    void* data_ = nullptr;
    size_t size_ = 0;
    size_t populated_ = 0;
};

} // namespace platform
