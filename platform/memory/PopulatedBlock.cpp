#include "platform/memory/PopulatedBlock.h"
#include "platform/memory/PopulatedAllocator.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace platform {
namespace {

// `bytes` rounded up to whole pages; 0 when that does not fit.
size_t WholePages(size_t bytes)
{
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    if (bytes > SIZE_MAX - page) return 0;
    return (bytes + page - 1) / page * page;
}

// Blocks from this size on are asked for in huge pages where the system has them:
// making a page present costs about the same whatever its size.
constexpr size_t kHugeFrom = 2 * 1024 * 1024;

void* MapBlock(size_t length, bool populate)
{
    const bool huge = length >= kHugeFrom;
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (populate && !huge ? MAP_POPULATE : 0);
    void* block = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    if (huge) {
        ::madvise(block, length, MADV_HUGEPAGE);
        // Where the system cannot do it at once, the pages come as they are written.
        if (populate) ::madvise(block, length, MADV_POPULATE_WRITE);
    }
    return block;
}

} // namespace

void* AllocatePopulated(size_t bytes)
{
    const size_t length = WholePages(bytes);
    if (length == 0) return nullptr;
    return MapBlock(length, true);
}

void FreePopulated(void* block, size_t bytes)
{
    if (block) ::munmap(block, WholePages(bytes));
}

PopulatedBlock::PopulatedBlock(size_t bytes)
{
    data_ = AllocatePopulated(bytes);
    if (data_) size_ = WholePages(bytes);
    populated_ = size_;
}

PopulatedBlock PopulatedBlock::Reserved(size_t bytes)
{
    PopulatedBlock block;
    const size_t length = WholePages(bytes);
    if (length == 0) return block;
    void* data = MapBlock(length, false);
    if (!data) return block;
    block.data_ = data;
    block.size_ = length;
    return block;
}

void PopulatedBlock::Populate(size_t bytes)
{
    if (bytes <= populated_ || !data_) return;
    const size_t upTo = std::min(WholePages(bytes), size_);
    // Where the system cannot do it at once, the pages come one by one as they are written.
    ::madvise(static_cast<char*>(data_) + populated_, upTo - populated_, MADV_POPULATE_WRITE);
    populated_ = upTo;
}

PopulatedBlock::~PopulatedBlock() { Release(); }

PopulatedBlock::PopulatedBlock(PopulatedBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      populated_(std::exchange(other.populated_, 0))
{
}

PopulatedBlock& PopulatedBlock::operator=(PopulatedBlock&& other) noexcept
{
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        populated_ = std::exchange(other.populated_, 0);
    }
    return *this;
}

void PopulatedBlock::Release()
{
    FreePopulated(data_, size_);
    data_ = nullptr;
    size_ = 0;
    populated_ = 0;
}

} // namespace platform
