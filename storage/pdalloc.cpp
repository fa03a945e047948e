// The block step of the size-class pool: recycling the old block's tail and starting the
// next block.
#include "storage/pdalloc.h"

namespace pdalloc {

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
    std::unique_ptr<char[], BlockDelete> block(new (std::align_val_t{blockAlignment}) char[blockSize]);
    blocks.push_back(std::move(block));
    cursor += s;
    return blocks.back().get();
}

}  // namespace pdalloc
