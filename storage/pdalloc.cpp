// The edge steps of the size-class pool: making the next stretch of a block present,
// recycling the old block's tail and starting the next block.
#include "storage/pdalloc.h"

#include "base/large_array.h"
#include "base/populate.h"

namespace pdalloc {

static_assert(pairBytes == base::hugePageBytes, "a pair of blocks fills one huge page");

void* state_t::allocateAtEdge(size_t s)
{
    static_assert(blockSize % readyBytes == 0 && readyBytes > maxSize);
    const uint64_t offset = cursor & (blockSize - 1);
    if (offset != 0 && offset <= blockSize - s) {
        // The object lies past the present pages, by less than a stretch.
        char* block = blocks.back().get();
        base::populate(block + ready, readyBytes);
        ready += readyBytes;
        cursor += s;
        return block + offset;
    }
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
    base::populate(blocks.back().get(), readyBytes);
    ready = readyBytes;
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
