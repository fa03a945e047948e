// The block step of the size-class pool: recycling the old block's tail and starting the
// next block.
#include "storage/pdalloc.h"

#include "base/large_array.h"

namespace pdalloc {

static_assert(pairBytes == base::hugePageBytes, "a pair of blocks fills one huge page");

void* state_t::allocateInNewBlock(size_t s)
{
    const uint64_t offset = cursor & (blockSize - 1);
    if (offset != 0) {
        const uint64_t tail = blockSize - offset;
        if (tail >= minSize) {
            free(blocks.back().get() + offset, tail);
        }
        cursor = ((cursor >> blockBits) + 1) << blockBits;
    }
    if (blocks.capacity() == blocks.size()) {
        blocks.reserve(2 * blocks.size() + 2);  // first, so that no block is lost to a throw below
    }
    if (blocks.size() < heapBlocks) {
        blocks.emplace_back(new (std::align_val_t{blockAlignment}) char[blockSize], BlockDelete{BlockDelete::heap});
    } else if (blocks.back().get_deleter().kind == BlockDelete::pairMapping) {
        char* second = blocks.back().get() + blockSize;
        blocks.emplace_back(second, BlockDelete{BlockDelete::pairSecond});
    } else {
        blocks.emplace_back(static_cast<char*>(base::allocateLarge(pairBytes)), BlockDelete{BlockDelete::pairMapping});
    }
    cursor += s;
    return blocks.back().get();
}

void BlockDelete::operator()(char* block) const noexcept
{
    switch (kind) {
    case heap: operator delete[](block, std::align_val_t{blockAlignment}); break;
    case pairMapping: base::freeLarge(block, pairBytes); break;
    case pairSecond: break;
    }
}

}  // namespace pdalloc
